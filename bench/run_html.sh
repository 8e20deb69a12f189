#!/usr/bin/env bash
# The -html page of generated tori of SMALL and LARGE triangles: the time and peak memory
# of writing it, its size, and the wall-clock time headless Chromium takes to open it,
# draw it (software WebGL) and take a screenshot, median of RUNS. It asserts nothing.
#
#   bench/run_html.sh                     # 200k and 2M triangles, 3 runs each
#   RUNS=5 LARGE=4000000 bench/run_html.sh
set -u

# shellcheck source=bench/timing_setup.sh
. "$(dirname "$0")/timing_setup.sh"
timing_setup html 3

CHROMIUM=${POLYMEND_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}
[ -n "$CHROMIUM" ] || { echo "no chromium on PATH (Debian: chromium)" >&2; exit 1; }
echo "building in $BUILD" >&2
timing_configure || exit 1
cmake --build "$BUILD" -j4 --target polymend make_torus >/dev/null || exit 1
POLYMEND=$BUILD/polymend
SANDBOX=""
[ "$(id -u)" -eq 0 ] && SANDBOX=--no-sandbox # Chromium will not start as root without

printf '%-10s %10s %10s %12s %12s\n' triangles "write s" "write MB" "page MB" "open+draw s"
for n in "$SMALL" "$LARGE"; do
    "$BUILD/tools/make_torus" "$n" "$SCRATCH/torus.ply" >/dev/null
    stats=$( { /usr/bin/time -f "%e %M" "$POLYMEND" -html "$SCRATCH/page.html" \
        -info "$SCRATCH/torus.ply" >/dev/null; } 2>&1 | tail -1)
    size=$(stat -c %s "$SCRATCH/page.html")
    times=""
    for _ in $(seq "$RUNS"); do
        rm -rf "$SCRATCH/profile" "$SCRATCH/shot.png"
        start=$(date +%s%N)
        "$CHROMIUM" $SANDBOX --headless --disable-gpu --use-angle=swiftshader \
            --enable-unsafe-swiftshader --disable-background-networking \
            --disable-component-update --disable-sync --no-first-run \
            --user-data-dir="$SCRATCH/profile" --window-size=800,600 \
            --virtual-time-budget=60000 --screenshot="$SCRATCH/shot.png" \
            "file://$SCRATCH/page.html" >/dev/null 2>&1
        end=$(date +%s%N)
        [ -s "$SCRATCH/shot.png" ] || echo "no screenshot for $n triangles" >&2
        times="$times $(( (end - start) / 1000 ))"
    done
    read -r secs kb <<<"$stats"
    printf '%-10s %10s %10s %12s %12s\n' "$n" "$secs" "$((kb / 1024))" \
        "$(awk -v b="$size" 'BEGIN {printf "%.1f", b / 1048576}')" \
        "$(seconds "$(echo "$times" | median)")"
done
