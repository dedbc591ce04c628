#!/usr/bin/env bash
# 10,000 small Big5 files converted to UTF-8 in place by icvconv -i and by
# recode (Debian package recode), in the same run on copies of the same
# files; both results are compared with each other.
#   in_place_speed.sh ICVCONV [DIR] [FILES]
# DIR is where the files go (default: a new directory under TMPDIR; give a
# directory on a disk to include the cost of syncing each file).
set -euo pipefail
icvconv=$(realpath "$1")
base=${2:-${TMPDIR:-/tmp}}
count=${3:-10000}
command -v recode >/dev/null || { echo "recode is missing (apt-get install recode)" >&2; exit 1; }
corpus=$(dirname "$0")/../../testdata/sample/sample.txt
work=$(mktemp -d "$base/in_place_speed.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Files of 0.6 to 5 KiB of Big5 text (the sample, 1 to 8 times).
"$icvconv" -t BIG5 "$corpus" > "$work/seed.big5"
mkdir "$work/src"
python3 - "$work/seed.big5" "$work/src" "$count" <<'PY'
import sys
seed, out, count = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
for i in range(count):
    with open(f"{out}/f{i}.txt", "wb") as f:
        f.write(seed * (1 + i % 8))
PY
bytes=$(du -sb "$work/src" | cut -f1)

# Each run on a fresh copy, starting with nothing left to write back; the
# three converters take turns, three rounds, and the median counts (other
# programs' writes to the same disk make single runs noisy).
time_of() {
    local dir=$1 t0 t1
    shift
    rm -rf "$work/$dir"
    cp -r "$work/src" "$work/$dir"
    sync
    t0=$(date +%s.%N)
    (cd "$work/$dir" && find . -name '*.txt' -exec "$@" {} + >/dev/null)
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
t_icv=() t_auto=() t_recode=()
for round in 1 2 3; do
    t_recode+=("$(time_of recode recode big5..utf-8)")
    t_icv+=("$(time_of icvconv "$icvconv" -f BIG5 -t UTF-8 -i)")
    t_auto+=("$(time_of auto "$icvconv" -f auto -t UTF-8 -i)")
done
diff -r "$work/icvconv" "$work/recode" >/dev/null && same=yes || same=no
diff -r "$work/icvconv" "$work/auto" >/dev/null && same_auto=yes || same_auto=no
m_icv=$(median "${t_icv[@]}") m_auto=$(median "${t_auto[@]}") m_recode=$(median "${t_recode[@]}")
printf '%s files, %s bytes of Big5 on %s; median of 3 rounds (seconds of each: icvconv %s, -f auto %s, recode %s)\n' \
    "$count" "$bytes" "$(df --output=fstype "$work" | tail -1)" "${t_icv[*]}" "${t_auto[*]}" "${t_recode[*]}"
printf '| converter | seconds | files/s | speed vs recode |\n|---|---|---|---|\n'
for row in "icvconv -f BIG5 -t UTF-8 -i:$m_icv" "icvconv -f auto -t UTF-8 -i:$m_auto" "recode big5..utf-8:$m_recode"; do
    name=${row%%:*} t=${row##*:}
    printf '| %s | %.2f | %.0f | %.2f |\n' "$name" "$t" "$(echo "$count / $t" | bc -l)" "$(echo "$m_recode / $t" | bc -l)"
done
echo "outputs identical: icvconv and recode $same, -f BIG5 and -f auto $same_auto"
