#!/usr/bin/env bash
# Compares the triangles polymend reads from each Inventor file with those the format's
# own library generates (the iv_triangles peer), file by file, and prints how many agree.
#
#   bench/run_inventor_peer.sh [build folder, default build-bench] [models folder]
#
# The build folder is one configured with -DPOLYMEND_BUILD_BENCH=ON where libcoin-dev is
# installed; the models default to Debian's inventor-data. The library tessellates NURBS
# only with a display, so files it cannot count are listed as "error".
set -euo pipefail
build=${1:-build-bench}
models=${2:-/usr/share/inventor/data/models}
[ -x "$build/bench/iv_triangles" ] || { echo "no $build/bench/iv_triangles (libcoin-dev missing?)" >&2; exit 1; }
peer=$(cd "$build" && pwd)/bench/iv_triangles
tool=$(cd "$build" && pwd)/polymend
same=0 total=0
while IFS= read -r f; do
    dir=$(dirname "$f")
    # File nodes name files beside the including one: both programs run from there.
    theirs=$(cd "$dir" && timeout 60 "$peer" "$(basename "$f")" 2>/dev/null | cut -d' ' -f1) || true
    [ -n "$theirs" ] || theirs=error
    ours=$("$tool" -json -all-components -info "$f" 2>/dev/null | python3 -c '
import json, sys
lines = sys.stdin.read().splitlines()
print(sum(c["triangles"] for c in json.loads(lines[-1])["components"]))' 2>/dev/null) || true
    [ -n "$ours" ] || ours=error
    total=$((total + 1))
    [ "$theirs" != error ] && [ "$theirs" = "$ours" ] && same=$((same + 1))
    printf '%-8s %-8s %s\n' "$theirs" "$ours" "${f#"$models"/}"
done < <(find "$models" -name '*.iv' | sort)
echo "same triangles: $same of $total files"
