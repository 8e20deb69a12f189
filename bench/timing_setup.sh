# Shared setup of the whole-process timing scripts (run_*.sh); sourced, not run.

# timing_setup NAME RUNS: sets ROOT, BUILD (default build-perf/), RUNS (default the given
# count), SMALL and LARGE (default 200k and 2M triangles), and SCRATCH: the folder given,
# else a new one named after NAME, removed on exit unless KEEP is set.
timing_setup() {
    ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    BUILD=${BUILD:-$ROOT/build-perf}
    RUNS=${RUNS:-$2}
    SMALL=${SMALL:-200000}
    LARGE=${LARGE:-2000000}
    if [ -n "${SCRATCH:-}" ]; then
        mkdir -p "$SCRATCH"
    else
        SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/polymend-$1.XXXXXX")
    fi
    [ -n "${KEEP:-}" ] || trap 'rm -rf "$SCRATCH"' EXIT
}

# Configures the Release build with the benchmarks and without the tests.
timing_configure() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DPOLYMEND_BUILD_BENCH=ON \
        -DPOLYMEND_BUILD_TESTS=OFF >/dev/null
}

# The median of the numbers on standard input, separated by spaces or new lines.
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Microseconds as seconds with three decimals.
seconds() { awk -v us="$1" 'BEGIN {printf "%.3f", us / 1e6}'; }
