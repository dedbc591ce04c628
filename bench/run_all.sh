#!/usr/bin/env bash
# Every peer on the same inputs in one command: builds icv_bench in the
# release preset and prints one summary of
#  - MB/s of the module, the C library's iconv and ICU, timed in one run,
#    interleaved (random order of repetitions), pinned to one core with
#    taskset, best of the repetitions, and the module's ratio to each peer;
#  - Python's codecs on the inputs icv_bench dumps;
#  - the module in N threads at once, each with its own handle and buffers;
#  - instructions per character counted by callgrind (the machine's
#    hardware counters may be missing), module, C library and ICU.
# Environment: ICV_BENCH_CORE (the core of the single-thread run, default
# the last), ICV_BENCH_REPS (repetitions, default 9), ICV_BENCH_NO_CALLGRIND=1.
# Arguments go to the single-thread icv_bench run, after the defaults, e.g.
# --benchmark_filter=cjk.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target icv_bench -j2

bench=build/release/bench/icv_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
core=${ICV_BENCH_CORE:-$((cores - 1))}
reps=${ICV_BENCH_REPS:-9}

"$bench" --dump-inputs="$work"
taskset -c "$core" "$bench" --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json "$@"
echo
taskset -c "$core" python3 bench/python_peer.py "$work" --json "$work/python.json"
echo

# Thread scaling: 1, 2, 4, ... threads up to the core count, on as many cores.
counts=1
n=2
while [ "$n" -le "$cores" ]; do counts="$counts,$n"; n=$((n * 2)); done
[ "$((n / 2))" -eq "$cores" ] || counts="$counts,$cores"
taskset -c "0-$((cores - 1))" "$bench" --threads="$counts" --benchmark_repetitions=3 \
  --benchmark_display_aggregates_only=true --benchmark_filter='^(cjk|man)/' \
  --benchmark_out="$work/threads.json" --benchmark_out_format=json
echo

# Instructions per character: one conversion under callgrind, less the
# same process converting nothing.
instr="$work/instructions.tsv"
: >"$instr"
if [ "${ICV_BENCH_NO_CALLGRIND:-0}" != 1 ] && command -v valgrind >/dev/null; then
  count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bench" --one-pass="$1" 2>&1 |
      awk '/^characters/ {c = $2} /Collected :/ {i = $NF} END {print c, i}'
  }
  for input in cjk man po ascii; do
    read -r chars base < <(count "$input/none")
    for peer in module_one_call libc_iconv_one_call icu_Big5_convertEx; do
      read -r _ total < <(count "$input/$peer")
      printf '%s\t%s\t%s\t%s\n' "$input" "$peer" "$chars" "$((total - base))" >>"$instr"
    done
  done
fi

python3 bench/summary_table.py "$work/bench.json" "$work/python.json" "$work/threads.json" "$instr"
