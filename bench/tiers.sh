#!/usr/bin/env bash
# Every writer and reader on every instruction-set tier this machine can
# run, in one command: the release build's benchmarks run once natively and
# once per mask of the C library's CPU tunable (GLIBC_TUNABLES
# glibc.cpu.hwcaps), so that each process chooses its conversion code as a
# user's processor would, with ICU and the C library timed in the same
# process. Each run prints the tier that `icvconv --version` names under its
# mask; the table gives, per direction and input, the module's MB/s and its
# ratio to ICU, best of the repetitions, pinned to one core, interleaved.
# Environment: ICV_BENCH_CORE (default the last core), ICV_BENCH_REPS (5),
# ICV_BENCH_ROUNDS (1): rounds of every tier in turn, each rate the best of
# all rounds, so that a burst of load on the shared machine spoils one
# round, not a figure.
# Arguments: the masks to run beside the native one (default: the AVX2 and
# the SSE2 tier).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target icv_bench icv_variant_bench icv_decode_bench icvconv -j2

build=build/release
core=${ICV_BENCH_CORE:-$(($(nproc) - 1))}
reps=${ICV_BENCH_REPS:-5}
rounds=${ICV_BENCH_ROUNDS:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

avx2_mask="-AVX512F,-AVX512BW,-AVX512VL"
sse2_mask="$avx2_mask,-AVX2,-AVX,-BMI2"
if [ "$#" -eq 0 ]; then
  set -- "$avx2_mask" "$sse2_mask"
fi

run_tier() { # round, index, mask ("" for none)
  local r=$1 n=$2 mask=$3 env=()
  [ -n "$mask" ] && env=(GLIBC_TUNABLES="glibc.cpu.hwcaps=$mask")
  local tier
  tier=$(env "${env[@]}" "$build/bin/icvconv" --version | sed -n 's/^conversion code: //p')
  if [ "$r" -eq 0 ]; then
    printf '%s\t%s\n' "${mask:-native}" "$tier" >>"$work/tiers.tsv"
  fi
  echo "== round $r, ${mask:-native}: conversion code $tier" >&2
  local common=(--benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true
    --benchmark_display_aggregates_only=true --benchmark_out_format=json)
  env "${env[@]}" taskset -c "$core" "$build/bench/icv_bench" "${common[@]}" \
    --benchmark_filter='^(cjk|man|po|mixed)/(module_one_call|icu_Big5_convertEx)$' \
    --benchmark_out="$work/$r.$n.big5.json" >/dev/null
  env "${env[@]}" taskset -c "$core" "$build/bench/icv_variant_bench" "${common[@]}" \
    --benchmark_filter='^(cjk|man|po|mixed)/[^/]+/(module_one_call|icu_.*)$' \
    --benchmark_out="$work/$r.$n.variants.json" >/dev/null
  env "${env[@]}" taskset -c "$core" "$build/bench/icv_decode_bench" "${common[@]}" \
    --benchmark_filter='^decode_(cjk|man|po)/(module_one_call|icu_.*)$' \
    --benchmark_out="$work/$r.$n.decode.json" >/dev/null
}

for ((r = 0; r < rounds; r++)); do
  run_tier "$r" 0 ""
  i=1
  for mask in "$@"; do
    run_tier "$r" "$i" "$mask"
    i=$((i + 1))
  done
done
python3 bench/tier_table.py "$work"
