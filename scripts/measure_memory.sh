#!/bin/bash
# Peak resident size of icvconv converting a generated 1 GiB UTF-8 stream.
# The input is the sample text repeated, piped in, so nothing large touches
# the disk; the output is counted and checked against the sample's fixture.
#
# usage: scripts/measure_memory.sh [ICVCONV] [SIZE_BYTES] [extra icvconv options...]
#   ICVCONV     default: build/release/bin/icvconv
#   SIZE_BYTES  default: 1073741824 (rounded up to whole copies of the sample)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
icvconv="${1:-$root/build/release/bin/icvconv}"
size="${2:-1073741824}"
shift $(( $# > 2 ? 2 : $# ))
limit_kib=$((20 * 1024))

sample="$root/testdata/sample/sample.txt"
fixture="$root/testdata/sample/sample.big5"
[ -x "$icvconv" ] || { echo "measure_memory: no icvconv at $icvconv (build the release preset first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "measure_memory: needs /usr/bin/time (Debian package 'time')" >&2; exit 2; }

# `yes` repeats its argument plus a newline: the sample without its own
# final newline repeats the sample exactly.
unit_in=$(stat -c %s "$sample")
unit_out=$(stat -c %s "$fixture")
copies=$(( (size + unit_in - 1) / unit_in ))
total_in=$((copies * unit_in))
expected_out=$((copies * unit_out))

report=$(mktemp)
trap 'rm -f "$report"' EXIT

start=$(date +%s.%N)
# yes ends on SIGPIPE when head has had enough: not a failure here.
set +o pipefail
written=$(yes "$(cat "$sample")" | head -c "$total_in" \
          | /usr/bin/time -v -o "$report" "$icvconv" "$@" | wc -c)
set -o pipefail
end=$(date +%s.%N)

peak_kib=$(awk -F': *' '/Maximum resident set size/ {print $2}' "$report")
status=$(awk -F': *' '/Exit status/ {print $2}' "$report")
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}')

echo "input:      $total_in bytes ($copies copies of $(basename "$sample"))"
echo "output:     $written bytes (expected $expected_out)"
echo "exit:       $status"
echo "time:       ${seconds} s"
echo "peak RSS:   ${peak_kib} KiB ($(awk -v k="$peak_kib" 'BEGIN {printf "%.1f", k / 1024}') MiB; limit ${limit_kib} KiB)"

[ "$status" = 0 ] || { echo "FAIL: icvconv exited with $status" >&2; exit 1; }
[ "$written" = "$expected_out" ] || { echo "FAIL: output size differs" >&2; exit 1; }
[ "$peak_kib" -lt "$limit_kib" ] || { echo "FAIL: peak RSS over the limit" >&2; exit 1; }
echo "OK"
