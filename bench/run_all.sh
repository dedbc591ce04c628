#!/usr/bin/env bash
# Every peer on the same inputs in one command: builds icv_bench in the
# release preset, runs it (the module, the C library's iconv, ICU), runs
# Python's codecs on the inputs it dumps, and prints one table of MB/s.
# Arguments go to icv_bench after the defaults below, so they override
# them, e.g. --benchmark_filter=cjk or --benchmark_repetitions=1.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target icv_bench -j2

bench=build/release/bench/icv_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --dump-inputs="$work"
"$bench" --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
  --benchmark_out="$work/bench.json" --benchmark_out_format=json "$@"
echo
python3 bench/python_peer.py "$work" --json "$work/python.json"
echo
python3 bench/summary_table.py "$work/bench.json" "$work/python.json"
