#!/usr/bin/env bash
# Whole-process timings of the tool's steps: for each step, the median wall-clock time of
# "polymend <step> -convert torus.wrl out.wrl" beside a plain "-convert", on generated
# tori of SMALL and LARGE triangles. It asserts nothing.
#
#   bench/run_steps.sh                    # 200k and 2M triangles, 3 runs each
#   RUNS=5 SMALL=20000 LARGE=200000 bench/run_steps.sh
#   BUILD=/path/to/build SCRATCH=/path/to/folder KEEP=1 bench/run_steps.sh
set -u

# shellcheck source=bench/timing_setup.sh
. "$(dirname "$0")/timing_setup.sh"
timing_setup steps 3

echo "building in $BUILD" >&2
timing_configure || exit 1
cmake --build "$BUILD" -j4 --target polymend make_torus >/dev/null || exit 1
POLYMEND=$BUILD/polymend

# The steps, each as its command-line words; reports go to /dev/null.
STEPS=(
    ""
    "-weld 0"
    "-manifold"
    "-oriented-manifold"
    "-orient"
    "-color-components -cut-labels"
    "-fill-holes"
    "-fill-holes 1000"
    "-remove-degenerate"
    "-remove-small 10"
    "-remove-order3"
    "-remove-order4"
    "-simplify 6"
    "-color-labels 5"
    "-color-components"
    "-smooth 10"
    "-rotate-axis 0 0 1 30"
    "-scale 2 1 0.5"
    "-center"
    "-stats"
    "-json -stats"
    "-check"
)

# time_run STEP... : prints the median microseconds of RUNS runs, or "failed".
time_run() {
    local times="" i start end
    for ((i = 0; i < RUNS; i++)); do
        start=$(date +%s%N)
        # shellcheck disable=SC2086
        if ! "$POLYMEND" $1 -convert "$IN" "$SCRATCH/out.wrl" >/dev/null 2>"$SCRATCH/err"; then
            echo "failed: $(head -c 100 "$SCRATCH/err")"
            return
        fi
        end=$(date +%s%N)
        times="$times $(((end - start) / 1000))"
    done
    echo "$times" | median
}

for n in $SMALL $LARGE; do
    IN=$SCRATCH/torus$n.wrl
    "$BUILD/tools/make_torus" "$n" "$IN" >/dev/null || exit 1
    echo "== torus of $n triangles ($(du -h "$IN" | cut -f1)), median of $RUNS runs"
    printf '%-32s %10s %8s\n' "step" "seconds" "x convert"
    base=""
    for step in "${STEPS[@]}"; do
        t=$(time_run "$step")
        case $t in
        failed*) printf '%-32s %s\n' "${step:-(plain -convert)}" "$t" ;;
        *)
            [ -n "$base" ] || base=$t
            printf '%-32s %10s %8s\n' "${step:-(plain -convert)}" \
                "$(seconds "$t")" \
                "$(awk -v a="$t" -v b="$base" 'BEGIN {printf "%.2f", a / b}')"
            ;;
        esac
    done
    rm -f "$IN" "$SCRATCH/out.wrl"
done
