#!/usr/bin/env bash
# Whole-process timings of polymend beside the baseline programs of tools/: builds what
# it needs in Release, generates the test meshes in a scratch folder, times every case
# (median of RUNS processes, polymend and baseline alternating) and prints the ratios,
# the growth from the small to the large mesh and the peak memory. It asserts nothing.
#
#   bench/run_whole_process.sh            # 200k and 2M triangles, 5 runs each
#   RUNS=3 SMALL=20000 LARGE=200000 bench/run_whole_process.sh
#   BUILD=/path/to/build SCRATCH=/path/to/folder KEEP=1 JOBS=4 bench/run_whole_process.sh
set -u

# shellcheck source=bench/timing_setup.sh
. "$(dirname "$0")/timing_setup.sh"
timing_setup perf 5

echo "building in $BUILD" >&2
timing_configure || exit 1
TARGETS="polymend make_torus baseline_convert baseline_topology"
HAVE_MESH=
if [ -f "$ROOT/ifs/topology/IFS_Mesh.h" ]; then
    TARGETS="$TARGETS mesh_topology"
    HAVE_MESH=1
fi
# shellcheck disable=SC2086
cmake --build "$BUILD" -j"${JOBS:-$(nproc)}" --target $TARGETS >/dev/null || exit 1
POLYMEND=$BUILD/polymend
TOOLS=$BUILD/tools

# Runs the command once: ELAPSED (microseconds) and STATUS; its output goes to
# $SCRATCH/last.*
timed() {
    local start end
    start=$(date +%s%N)
    "$@" >"$SCRATCH/last.out" 2>"$SCRATCH/last.err"
    STATUS=$?
    end=$(date +%s%N)
    ELAPSED=$(((end - start) / 1000))
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

declare -A RESULT

# compare NAME "polymend args..." "baseline args..." OUT_P OUT_B
# Times both side by side and checks that both wrote the same bytes.
compare() {
    local name=$1 pcmd=$2 bcmd=$3 pout=$4 bout=$5 p="" b="" i pstatus=0
    for ((i = 0; i < RUNS; i++)); do
        # shellcheck disable=SC2086
        timed $pcmd
        p="$p $ELAPSED"
        [ "$STATUS" = 0 ] || pstatus=$STATUS
        cp "$SCRATCH/last.err" "$SCRATCH/polymend.err"
        # shellcheck disable=SC2086
        timed $bcmd
        b="$b $ELAPSED"
    done
    local pm bm same
    pm=$(echo "$p" | median)
    bm=$(echo "$b" | median)
    if [ "$pstatus" != 0 ]; then
        same="polymend failed ($pstatus): $(head -c 200 "$SCRATCH/polymend.err" | tr '\n' ' ')"
    elif cmp -s "$pout" "$bout"; then
        same="same bytes"
    else
        same="OUTPUT DIFFERS: $(cmp "$pout" "$bout" 2>&1 | head -1)"
    fi
    RESULT[$name]=$pm
    printf "%-28s polymend %8s s  baseline %8s s  ratio %5s  %s\n" "$name" "$(seconds "$pm")" \
        "$(seconds "$bm")" "$(ratio "$pm" "$bm")" "$same"
    rm -f "$pout" "$bout"
}

# compare_printed NAME "cmd A" "cmd B": both print their own seconds on standard output.
compare_printed() {
    local name=$1 acmd=$2 bcmd=$3 a="" b="" i
    for ((i = 0; i < RUNS; i++)); do
        # shellcheck disable=SC2086
        $acmd >"$SCRATCH/a.out" 2>"$SCRATCH/a.err"
        a="$a $(awk '{print int($1 * 1e6)}' "$SCRATCH/a.out")"
        # shellcheck disable=SC2086
        $bcmd >"$SCRATCH/b.out" 2>"$SCRATCH/b.err"
        b="$b $(awk '{print int($1 * 1e6)}' "$SCRATCH/b.out")"
    done
    local am bm
    am=$(echo "$a" | median)
    bm=$(echo "$b" | median)
    RESULT[$name]=$am
    local agree="same counts"
    cmp -s "$SCRATCH/a.err" "$SCRATCH/b.err" || agree="COUNTS DIFFER: $(cat "$SCRATCH/a.err") / $(cat "$SCRATCH/b.err")"
    printf "%-28s library  %8s s  baseline %8s s  ratio %5s  %s\n" "$name" "$(seconds "$am")" \
        "$(seconds "$bm")" "$(ratio "$am" "$bm")" "$agree"
}

S=$SCRATCH
: >"$S/generated.txt"
for n in $SMALL $LARGE; do
    for ext in wrl iv stl off; do
        "$TOOLS/make_torus" "$n" "$S/torus$n.$ext" 2>>"$S/generated.txt" || exit 1
    done
    "$TOOLS/make_torus" "$n" "$S/torus$n.ply" ascii 2>>"$S/generated.txt" || exit 1
    "$TOOLS/make_torus" "$n" "$S/cone$n.wrl" bipyramid 2>>"$S/generated.txt" || exit 1
done
"$TOOLS/make_torus" "$LARGE" "$S/torus$LARGE.obj" 2>>"$S/generated.txt" || exit 1
echo "meshes in $S:" >&2
cat "$S/generated.txt" >&2

echo "median of $RUNS runs, whole process (wall clock); goal: ratio at most 1.3"
for n in $SMALL $LARGE; do
    compare "wrl->wrl $n" "$POLYMEND -translate 0 0 0 $S/torus$n.wrl $S/p.wrl" \
        "$TOOLS/baseline_convert $S/torus$n.wrl $S/b.wrl" "$S/p.wrl" "$S/b.wrl"
    compare "iv->iv $n" "$POLYMEND -translate 0 0 0 $S/torus$n.iv $S/p.iv" \
        "$TOOLS/baseline_convert $S/torus$n.iv $S/b.iv" "$S/p.iv" "$S/b.iv"
    compare "stl->wrl $n" "$POLYMEND -translate 0 0 0 $S/torus$n.stl $S/p.wrl" \
        "$TOOLS/baseline_convert $S/torus$n.stl $S/b.wrl" "$S/p.wrl" "$S/b.wrl"
    compare "off->wrl $n" "$POLYMEND -translate 0 0 0 $S/torus$n.off $S/p.wrl" \
        "$TOOLS/baseline_convert $S/torus$n.off $S/b.wrl" "$S/p.wrl" "$S/b.wrl"
    compare "text ply->wrl $n" "$POLYMEND -translate 0 0 0 $S/torus$n.ply $S/p.wrl" \
        "$TOOLS/baseline_convert $S/torus$n.ply $S/b.wrl" "$S/p.wrl" "$S/b.wrl"
    compare "merge $n" "$POLYMEND -merge $S/torus$n.wrl $S/torus$n.wrl $S/p.wrl" \
        "$TOOLS/baseline_convert --merge $S/torus$n.wrl $S/torus$n.wrl $S/b.wrl" \
        "$S/p.wrl" "$S/b.wrl"
    compare "merge cone $n" "$POLYMEND -merge $S/cone$n.wrl $S/cone$n.wrl $S/p.wrl" \
        "$TOOLS/baseline_convert --merge $S/cone$n.wrl $S/cone$n.wrl $S/b.wrl" \
        "$S/p.wrl" "$S/b.wrl"
done

# compare_threads NAME IN OUT_EXT [cat|cp [OPTION]]: polymend at -threads 1, 2, 4, 8 and
# 15 (THREADS) beside the baseline (median of RUNS, all alternating), each output checked
# against the one-thread output byte for byte; OPTION (such as -ascii) goes before the
# others. With "cat" the yardstick is a copy of the input by cat to standard output, with
# "cp" a copy by cp into a file (for the binary forms, which the baseline does not read).
# PIN runs polymend under a prefix such as "taskset -c 0-7".
THREADS=${THREADS:-1 2 4 8 15}
compare_threads() {
    local name=$1 in=$2 ext=$3 yardstick=${4:-baseline} option=${5:-} i t line
    local same="same bytes" b=""
    declare -A times
    for ((i = 0; i < RUNS; i++)); do
        for t in $THREADS; do
            # shellcheck disable=SC2086
            timed ${PIN:-} "$POLYMEND" $option -threads "$t" -translate 0 0 0 "$in" "$S/t$t.$ext"
            [ "$STATUS" = 0 ] || same="-threads $t failed ($STATUS)"
            times[$t]="${times[$t]:-} $ELAPSED"
        done
        if [ "$yardstick" = cat ]; then
            timed cat "$in"
        elif [ "$yardstick" = cp ]; then
            timed cp "$in" "$S/b.$ext"
        else
            timed "$TOOLS/baseline_convert" "$in" "$S/b.$ext"
        fi
        b="$b $ELAPSED"
    done
    for t in $THREADS; do
        cmp -s "$S/t1.$ext" "$S/t$t.$ext" || same="OUTPUT DIFFERS at -threads $t"
    done
    local bm
    bm=$(echo "$b" | median)
    line=$(printf "%-16s %8s %7s s" "$name" "$yardstick" "$(seconds "$bm")")
    for t in $THREADS; do
        local m
        m=$(echo "${times[$t]}" | median)
        line="$line  t$t $(seconds "$m") s ($(ratio "$bm" "$m")x)"
    done
    echo "$line  $same"
    for t in $THREADS; do
        rm -f "$S/t$t.$ext"
    done
    rm -f "$S/b.$ext"
}

echo
echo "threads on $LARGE triangles, median of $RUNS; (Nx) is the baseline's time over polymend's"
echo "(goal at 8 threads: 4x for wrl->wrl, iv->iv and stl->wrl)"
compare_threads "wrl->wrl $LARGE" "$S/torus$LARGE.wrl" wrl
compare_threads "iv->iv $LARGE" "$S/torus$LARGE.iv" iv
compare_threads "stl->wrl $LARGE" "$S/torus$LARGE.stl" wrl
compare_threads "obj->wrl $LARGE" "$S/torus$LARGE.obj" wrl
compare_threads "off->wrl $LARGE" "$S/torus$LARGE.off" wrl
compare_threads "text ply->wrl $LARGE" "$S/torus$LARGE.ply" wrl
compare_threads "obj->obj $LARGE" "$S/torus$LARGE.obj" obj
compare_threads "off->off $LARGE" "$S/torus$LARGE.off" off
compare_threads "text ply->ply $LARGE" "$S/torus$LARGE.ply" ply baseline -ascii
"$TOOLS/make_torus" "$LARGE" "$S/binary$LARGE.stl" torus binary 2>/dev/null || exit 1
"$TOOLS/make_torus" "$LARGE" "$S/binary$LARGE.ply" torus binary 2>/dev/null || exit 1
compare_threads "binary stl->stl $LARGE" "$S/binary$LARGE.stl" stl cp
compare_threads "binary stl->ply $LARGE" "$S/binary$LARGE.stl" ply cp
compare_threads "binary ply->ply $LARGE" "$S/binary$LARGE.ply" ply cp
rm -f "$S/binary$LARGE.stl" "$S/binary$LARGE.ply"

if [ -n "$HAVE_MESH" ]; then
    echo
    echo "topology build in memory (IFS_Mesh construction vs minimal build), median of $RUNS;"
    echo "goal: ratio at most 1.3"
    for n in $SMALL $LARGE; do
        compare_printed "topology $n" "$TOOLS/mesh_topology $n" "$TOOLS/baseline_topology $n"
        compare_printed "topology cone $n" "$TOOLS/mesh_topology $n bipyramid" \
            "$TOOLS/baseline_topology $n bipyramid"
    done
fi

echo
echo "growth from $SMALL to $LARGE triangles (polymend; goal: about $((LARGE / SMALL)), and the"
echo "cone, whose two apexes each carry half of the faces, no dearer than the torus)"
for c in "wrl->wrl" "iv->iv" "stl->wrl" "off->wrl" "text ply->wrl" "merge" "merge cone" "topology" "topology cone"; do
    [ -n "${RESULT[$c $SMALL]:-}" ] || continue
    printf "%-28s %s\n" "$c" "$(ratio "${RESULT[$c $LARGE]}" "${RESULT[$c $SMALL]}")"
done
if [ -n "${RESULT[topology cone $LARGE]:-}" ]; then
    printf "%-28s %s\n" "cone / torus topology" \
        "$(ratio "${RESULT[topology cone $LARGE]}" "${RESULT[topology $LARGE]}")"
fi

echo
echo "peak memory, -translate 0 0 0 wrl->wrl on $LARGE triangles"
read -r nv nf < <(awk -v f="$S/torus$LARGE.wrl:" '$1 == f {print $2, $4}' "$S/generated.txt")
arrays=$(((nv * 3 * 4 + nf * 4 * 4) / 1024))
/usr/bin/time -v "$POLYMEND" -threads 1 -translate 0 0 0 "$S/torus$LARGE.wrl" "$S/p.wrl" \
    2>"$S/time.txt" >/dev/null
rss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$S/time.txt")
/usr/bin/time -v "$POLYMEND" -threads 8 -translate 0 0 0 "$S/torus$LARGE.wrl" "$S/p.wrl" \
    2>"$S/time.txt" >/dev/null
rss8=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$S/time.txt")
/usr/bin/time -v "$TOOLS/baseline_convert" "$S/torus$LARGE.wrl" "$S/b.wrl" 2>"$S/time.txt" >/dev/null
brss=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$S/time.txt")
printf "record arrays %d KB (coord %d floats, coordIndex %d ints)\n" "$arrays" $((nv * 3)) $((nf * 4))
printf "polymend max RSS %d KB = %s x arrays at -threads 1 (goal: 1.2 x arrays)\n" "$rss" \
    "$(ratio "$rss" "$arrays")"
printf "polymend max RSS %d KB = %s x arrays at -threads 8 (goal: 1.2 x arrays; the mapped file counts)\n" "$rss8" \
    "$(ratio "$rss8" "$arrays")"
printf "baseline max RSS %d KB (the mapped file counts as resident)\n" "$brss"
rm -f "$S/p.wrl" "$S/b.wrl"
