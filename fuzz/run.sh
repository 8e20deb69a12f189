#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a given time, several processes per
# target sharing one corpus. Seeds come from the test fixtures.
#
#   fuzz/run.sh [seconds per target, default 60] [processes per target, default 2] [target...]
#
# Targets: fuzz_<ext> for every readable row of the format table (fuzz_wrl, fuzz_iv,
# fuzz_stl, ...), fuzz_scene, fuzz_ivscene, fuzz_offforms and fuzz_run (all by default). Corpora, logs and any crash,
# leak or timeout inputs go to
# build-fuzz/work/<target>/. The script prints the executions of each target and exits
# non-zero when any run found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
procs=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")

# clang-14 with libFuzzer and the sanitizer runtimes.
if ! command -v clang++-14 >/dev/null ||
   ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y clang-14 libclang-rt-14-dev
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPOLYMEND_BUILD_FUZZ=ON -DPOLYMEND_BUILD_TESTS=OFF >/dev/null
# The readable formats of the table, in its order: fuzz_run numbers its inputs so.
mapfile -t formats < "$build/fuzz/formats.txt"
if [ ${#targets[@]} -eq 0 ]; then
    for ext in "${formats[@]}"; do
        targets+=("fuzz_$ext")
    done
    targets+=(fuzz_scene fuzz_ivscene fuzz_offforms fuzz_run)
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

work=$PWD/$build/work # absolute: fuzz_run changes its folder
roots=(tests/data)
[ -d examples ] && roots+=(examples)
seed_dir() { # target -> folder of seed files
    local t=$1 dir=$work/$1/seeds
    rm -rf "$dir"
    mkdir -p "$dir"
    case $t in
        fuzz_scene) find "${roots[@]}" -name '*.wrl' -size -64k -exec cp {} "$dir" \; ;;
        fuzz_ivscene) find "${roots[@]}" -name '*.iv' -size -64k -exec cp {} "$dir" \; ;;
        fuzz_offforms) find "${roots[@]}" -name '*.off' -size -64k -exec cp {} "$dir" \; ;;
        fuzz_run)
            # Sixteen header bytes choose the operation, the formats, the split of a
            # merge's text, the numeric arguments, the debug level and two steps (see
            # fuzz_run.cpp); the rest is the input, twice over for a merge. Every other
            # seed has a step before and after its operation.
            local numbers=('01 03 08 00 00 00' '00 00 03 00 00 00' '00 03 00 01 02 08'
                           '03 01 00 00 00 00' '00 00 00 00 00 00' '12 12 08 08 00 00'
                           '12 12 08 08 00 00' '12 12 00 00 00 00' '00 00 00 00 00 00'
                           '00 00 00 00 00 00')
            local i=0 f op k names=()
            for k in "${formats[@]}"; do
                names+=(-o -name "*.$k")
            done
            while IFS= read -r f; do
                local ext=${f##*.} fmt=00
                for k in "${!formats[@]}"; do
                    [ "$ext" = "${formats[$k]}" ] && fmt=$(printf '%02x' "$k")
                done
                for op in 0 1 2 3 4 5 6 7 8 9; do
                    local out=0$((i % 2))
                    [ $op -eq 5 ] && out=03
                    local steps="00 00 00 00"
                    [ $((i % 2)) -eq 1 ] && steps="$(printf '%02x' $((i % 23 + 1))) 00 $(printf '%02x' $((i % 19 + 1))) 01"
                    local bytes="0$op $fmt $fmt $out 80 ${numbers[$op]} 00 $steps"
                    {
                        printf "$(printf '\\x%s' $bytes)"
                        cat "$f"
                        [ $op -ne 4 ] || cat "$f"
                    } > "$dir/seed-$i-$op"
                done
                i=$((i + 1))
            done < <(find "${roots[@]}" \( "${names[@]:1}" \) -size -32k)
            ;;
        fuzz_*) find "${roots[@]}" -name "*.${t#fuzz_}" -size -64k -exec cp {} "$dir" \; ;;
    esac
    echo "$dir"
}

status=0
pids=()
for t in "${targets[@]}"; do
    dir=$work/$t
    mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/logs"
    rm -f "$dir"/logs/*.log
    seeds=$(seed_dir "$t")
    dict=()
    [ -f "fuzz/${t#fuzz_}.dict" ] && dict=(-dict="fuzz/${t#fuzz_}.dict")
    [ "$t" = fuzz_scene ] && dict=(-dict=fuzz/wrl.dict)
    [ "$t" = fuzz_offforms ] && dict=(-dict=fuzz/off.dict)
    for p in $(seq 1 "$procs"); do
        "$build/fuzz/$t" "$dir/corpus" "$seeds" "${dict[@]}" -max_total_time="$seconds" \
            -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 \
            -artifact_prefix="$dir/artifacts/" >"$dir/logs/$p.log" 2>&1 &
        pids+=($!)
    done
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

for t in "${targets[@]}"; do
    dir=$work/$t
    runs=$(grep -h '^stat::number_of_executed_units' "$dir"/logs/*.log | awk '{s += $2} END {print s + 0}')
    found=$(find "$dir/artifacts" -type f | wc -l)
    echo "$t: $runs executions in $seconds s x $procs processes, corpus $(ls "$dir/corpus" | wc -l) inputs, $found findings"
    [ "$found" -eq 0 ] || { status=1; find "$dir/artifacts" -type f; }
done
exit $status
