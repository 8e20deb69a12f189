#!/usr/bin/env bash
# Decimation side by side: polymend's -decimate (quadric queue) and -decimate-fast
# (meshoptimizer), Open3D's simplify_quadric_decimation (python3-open3d) and OpenMesh's
# decimater (libopenmesh-dev) on the closed tori of SMALL and LARGE triangles, at each
# ratio. Each line gives the wall-clock seconds (polymend: the whole run, with a plain
# -convert beside it; the others: their call alone), then surface_distance's figures: mean
# and largest distance between the surfaces relative to the extent, border and
# non-manifold edges, faces turned over. Then -decimate beside -triangulate on a fan of
# 300k triangles and a polygon of 1M corners. It asserts nothing.
#
#   bench/run_decimate.sh
#   RATIOS="0.5 0.05" SMALL=20000 LARGE=200000 SAMPLES=200000 bench/run_decimate.sh
#   NO_OPENMESH=1 NO_OPEN3D=1 BUILD=/path/to/build KEEP=1 bench/run_decimate.sh
set -u

# shellcheck source=bench/timing_setup.sh
. "$(dirname "$0")/timing_setup.sh"
timing_setup decimate 1
RATIOS=${RATIOS:-0.5 0.2 0.05 0.01}
SAMPLES=${SAMPLES:-1000000}

echo "building in $BUILD" >&2
timing_configure || exit 1
cmake --build "$BUILD" -j4 --target polymend make_torus surface_distance >/dev/null || exit 1
cmake --build "$BUILD" -j4 --target openmesh_decimate >/dev/null 2>&1 || NO_OPENMESH=1
POLYMEND=$BUILD/polymend
DISTANCE=$BUILD/bench/surface_distance
/usr/bin/python3 -c "import open3d" 2>/dev/null || NO_OPEN3D=1

# Wall-clock seconds of a command; its output goes to $SCRATCH/out.txt.
timed() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$SCRATCH/out.txt" 2>&1 || echo "failed: $*" >&2
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}'
}
# The seconds a peer program printed for its own call.
called() { "$@" 2>/dev/null | awk '{print $2}'; }

for n in $SMALL $LARGE; do
    torus=$SCRATCH/torus$n.off
    "$BUILD/tools/make_torus" "$n" "$torus" >/dev/null
    echo "torus of $n triangles: -convert $(timed "$POLYMEND" -convert "$torus" "$SCRATCH/c.off") s"
    for r in $RATIOS; do
        target=$(awk -v n="$n" -v r="$r" 'BEGIN {printf "%d", n * r + 0.5}')
        t=$(timed "$POLYMEND" -decimate "$r" -convert "$torus" "$SCRATCH/q.off")
        echo "  $r decimate      $t s  $("$DISTANCE" "$torus" "$SCRATCH/q.off" "$SAMPLES")"
        t=$(timed "$POLYMEND" -decimate-fast "$r" -convert "$torus" "$SCRATCH/f.off")
        echo "  $r decimate-fast $t s  $("$DISTANCE" "$torus" "$SCRATCH/f.off" "$SAMPLES")"
        if [ -z "${NO_OPEN3D:-}" ]; then
            t=$(called /usr/bin/python3 "$ROOT/bench/open3d_decimate.py" "$torus" "$target" \
                "$SCRATCH/o.ply")
            echo "  $r open3d        $t s  $("$DISTANCE" "$torus" "$SCRATCH/o.ply" "$SAMPLES")"
        fi
        if [ -z "${NO_OPENMESH:-}" ]; then
            t=$(called "$BUILD/bench/openmesh_decimate" "$torus" "$target" "$SCRATCH/m.off")
            echo "  $r openmesh      $t s  $("$DISTANCE" "$torus" "$SCRATCH/m.off" "$SAMPLES")"
        fi
    done
done

# A disc of 300k triangles about one centre vertex, and one polygon of 1M corners.
awk 'BEGIN { n = 300000; print "OFF"; print n + 1, n, 0; print 0, 0, 0
    for (i = 0; i < n; i++) printf "%.9g %.9g 0\n", cos(2 * 3.14159265358979 * i / n), sin(2 * 3.14159265358979 * i / n)
    for (i = 0; i < n; i++) print 3, 0, 1 + i, 1 + (i + 1) % n }' >"$SCRATCH/fan.off"
awk 'BEGIN { n = 1000000; print "OFF"; print n, 1, 0
    for (i = 0; i < n; i++) printf "%.9g %.9g 0\n", cos(2 * 3.14159265358979 * i / n), sin(2 * 3.14159265358979 * i / n)
    printf "%d", n; for (i = 0; i < n; i++) printf " %d", i; print "" }' >"$SCRATCH/polygon.off"
for shape in fan polygon; do
    for step in -triangulate "-decimate 0.5" "-decimate-free-borders 0.5"; do
        # shellcheck disable=SC2086
        t=$(timed "$POLYMEND" $step -json -stats -convert "$SCRATCH/$shape.off" "$SCRATCH/s.off")
        echo "$shape $step: $t s, $(grep -o '"triangles":\[[0-9,]*\]' "$SCRATCH/out.txt" | head -1)"
    done
done
