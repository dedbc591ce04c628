#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded
# time, starting from its seed corpus. New inputs go to a scratch
# directory; crashing inputs are kept in build/fuzz/artifacts/.
#
# Usage: fuzz/run_fuzzers.sh <seconds> [target...]
set -euo pipefail
seconds=${1:?usage: $0 <seconds> [target...]}
shift
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
# Every target the build defines (one per module of the registry among
# them), unless targets are named.
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < build/fuzz/fuzz/fuzz_targets.txt
fi
cmake --build --preset fuzz -j2 --target "${targets[@]}"

artifacts="$PWD/build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  if ! build/fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
       "$scratch/$target" "fuzz/corpus/$target" >"$scratch/$target.log" 2>&1; then
    failed+=("$target")
    tail -n 60 "$scratch/$target.log"
  else
    grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$scratch/$target.log" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
