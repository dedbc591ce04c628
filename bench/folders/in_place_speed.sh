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
cp -r "$work/src" "$work/icvconv"
cp -r "$work/src" "$work/recode"
cp -r "$work/src" "$work/auto"
bytes=$(du -sb "$work/src" | cut -f1)

# Each run starts with nothing left to write back from the one before.
time_of() { local t0 t1; sync; t0=$(date +%s.%N); "$@" >/dev/null; t1=$(date +%s.%N); echo "$t1 - $t0" | bc; }
t_icv=$(cd "$work/icvconv" && time_of find . -name '*.txt' -exec "$icvconv" -f BIG5 -t UTF-8 -i {} +)
t_auto=$(cd "$work/auto" && time_of find . -name '*.txt' -exec "$icvconv" -f auto -t UTF-8 -i {} +)
t_recode=$(cd "$work/recode" && time_of find . -name '*.txt' -exec recode big5..utf-8 {} +)
diff -r "$work/icvconv" "$work/recode" >/dev/null && same=yes || same=no
diff -r "$work/icvconv" "$work/auto" >/dev/null && same_auto=yes || same_auto=no
printf '%s files, %s bytes of Big5 in %s\n' "$count" "$bytes" "$(df --output=fstype "$work" | tail -1)"
printf '| converter | seconds | files/s | vs recode |\n|---|---|---|---|\n'
for row in "icvconv -f BIG5 -t UTF-8 -i:$t_icv" "icvconv -f auto -t UTF-8 -i:$t_auto" "recode big5..utf-8:$t_recode"; do
    name=${row%%:*} t=${row##*:}
    printf '| %s | %.2f | %.0f | %.2f |\n' "$name" "$t" "$(echo "$count / $t" | bc -l)" "$(echo "$t_recode / $t" | bc -l)"
done
echo "outputs identical: icvconv and recode $same, -f BIG5 and -f auto $same_auto"
