#!/usr/bin/env bash
# Whole-process timing of -repair on the torus soup written as ASCII STL (every facet with
# its own three vertices) beside a plain -convert of the same file, at two sizes: the
# median of RUNS processes each, the ratio (goal: at most 2) and the growth from the small
# to the large mesh (goal: about LARGE / SMALL, at most n log n). It asserts nothing.
#
#   bench/run_repair.sh                    # 200k and 2M triangles, 3 runs each
#   RUNS=5 SMALL=20000 LARGE=200000 bench/run_repair.sh
#   BUILD=/path/to/build SCRATCH=/path/to/folder KEEP=1 bench/run_repair.sh
set -u

# shellcheck source=bench/timing_setup.sh
. "$(dirname "$0")/timing_setup.sh"
timing_setup repair 3

timing_configure || exit 1
cmake --build "$BUILD" -j4 --target polymend make_torus >/dev/null || exit 1

# Median wall-clock seconds of RUNS runs of the command.
median_time() {
    local i start end times=""
    for ((i = 0; i < RUNS; i++)); do
        start=$(date +%s%N)
        "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
        end=$(date +%s%N)
        times="$times $(((end - start) / 1000))"
    done
    seconds "$(echo "$times" | median)"
}

declare -A REPAIR
for n in $SMALL $LARGE; do
    "$BUILD/tools/make_torus" "$n" "$SCRATCH/t.stl" 2>/dev/null || exit 1
    convert=$(median_time "$BUILD/polymend" -convert "$SCRATCH/t.stl" "$SCRATCH/c.wrl")
    repair=$(median_time "$BUILD/polymend" -repair -convert "$SCRATCH/t.stl" "$SCRATCH/r.wrl")
    REPAIR[$n]=$repair
    printf "%8d triangles  -convert %7s s  -repair %7s s  ratio %s\n" "$n" "$convert" "$repair" \
        "$(awk -v a="$repair" -v b="$convert" 'BEGIN {printf "%.2f", a / b}')"
    rm -f "$SCRATCH/t.stl" "$SCRATCH/c.wrl" "$SCRATCH/r.wrl"
done
printf "growth of -repair from %d to %d: %s\n" "$SMALL" "$LARGE" \
    "$(awk -v a="${REPAIR[$LARGE]}" -v b="${REPAIR[$SMALL]}" 'BEGIN {printf "%.2f", a / b}')"
