#!/usr/bin/env bash
# The C library's iconv, through the adapter, against icvconv: the system
# iconv(1) (unless told not to) and iconv_pieces, which calls iconv(3) in
# pieces, must give icvconv's bytes and icvconv's verdict on the corpora and
# on the hard cases, in both directions.
#   run_iconv_comparison.sh BIN_DIR GCONV_DIR ICONV_PIECES TESTDATA_DIR USE_ICONV_TOOL MODULES VARIANTS
# MODULES: the file names of every module; VARIANTS: the code sets besides
# Big5 with modules both ways (both from the registry, space-separated).
set -uo pipefail

bin_dir=$1
export GCONV_PATH=$2
pieces=$3
testdata=$4
use_tool=$5
read -r -a modules <<<"$6"
variants=$7
icvconv="$bin_dir/icvconv"

# Every module is built, and each comparison below needs its own: a missing
# file fails the test instead of leaving its comparisons out.
module_dir="$bin_dir/../lib/iconv"
missing=0
for file in "$icvconv" "$pieces" "$GCONV_PATH/ICV.so" "$GCONV_PATH/gconv-modules" \
            "${modules[@]/#/$module_dir/}"; do
  if [[ ! -f $file ]]; then
    echo "FAIL: $file is missing"
    missing=$((missing + 1))
  fi
done
if [[ $missing -ne 0 ]]; then
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# compare NAME EXPECTED_FILE EXPECTED_STATUS COMMAND...  (EXPECTED_STATUS any: output only)
compare() {
  local name=$1 expected=$2 expected_status=$3
  shift 3
  "$@" >"$work/got" 2>/dev/null
  local status=$?
  if ! cmp -s "$expected" "$work/got"; then
    echo "FAIL $name: output differs from icvconv's ($(cmp "$expected" "$work/got" 2>&1 | head -1))"
    failures=$((failures + 1))
  elif [[ $expected_status != any ]] && (( (expected_status == 0) != (status == 0) )); then
    echo "FAIL $name: exit status $status, icvconv's $expected_status"
    failures=$((failures + 1))
  fi
}

# check FROM TO FILE PIECE_SIZES [ICVCONV_OPTION ICONV_SUFFIX]
# The whole corpora go through with more output room: a small one costs the
# C library's step beside ours a conversion of its whole buffer per call (most
# of this test's time under the sanitizers); the 64 KiB heads keep the small
# room.
check() {
  local from=$1 to=$2 file=$3 sizes=$4 option=${5:-} suffix=${6:-}
  local icv_from=${from#ICV-} icv_to=${to#ICV-}
  # shellcheck disable=SC2086
  "$icvconv" -s -f "$icv_from" -t "$icv_to" $option "$file" >"$work/expected" 2>/dev/null
  local status=$?
  # icvconv gives a cut-off end the policy of -c; iconv reports it, as
  # icvconv does without a policy.
  if [[ -n $option ]]; then
    local plain
    plain=$("$icvconv" -s -f "$icv_from" -t "$icv_to" "$file" 2>&1 >/dev/null)
    [[ $plain != *"incomplete input sequence"* ]] || status=1
  fi
  local label
  label="$(basename "$file") $from->$to${suffix}"
  if [[ $use_tool == 1 ]]; then
    # iconv(1) exits 1 after //IGNORE dropped illegal input, as for the C
    # library's own code sets; icvconv -c exits 0.
    local tool_status=$status
    [[ $suffix == *//IGNORE* ]] && tool_status=any
    compare "iconv(1) $label" "$work/expected" $tool_status iconv -f "$from" -t "$to$suffix" "$file"
  fi
  for size in $sizes; do
    # PIECE or PIECE/ROOM: the input piece and the output room of each call
    local piece=${size%%/*} room=37
    [[ $size == */* ]] && room=${size#*/}
    compare "iconv(3) in pieces of $piece with room $room, $label" "$work/expected" $status \
      "$pieces" "$from" "$to$suffix" "$piece" "$file" "$room"
  done
}

# The hard cases, UTF-8 side.
printf 'ok \xe4\xb8\xad\xe6\x96\x87 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbc\x8f \xe2\x80\xa2\n' >"$work/unmapped.txt"
printf 'before \xe4\xb8\xad \x80 after\n' >"$work/illegal.txt"
printf 'overlong \xc0\xaf and a surrogate \xed\xa0\x80\n' >"$work/overlong.txt"
printf 'cut at the end \xe4\xb8' >"$work/cut.txt"
hard="$work/unmapped.txt $work/illegal.txt $work/overlong.txt $work/cut.txt $testdata/sample/sample.txt"
for f in $hard; do
  check UTF-8 ICV-BIG5 "$f" "1 2 3 5 4096"
  check UTF-8 ICV-BIG5 "$f" "1 7" "-c" "//IGNORE"
  check UTF-8 ICV-BIG5 "$f" "1 7" "--unmapped=translit" "//TRANSLIT"
  check UTF-8 ICV-BIG5 "$f" "1 7" "-t BIG5//TRANSLIT//IGNORE" "//TRANSLIT//IGNORE"
done

# The corpora, and their Big5 forms for the reverse direction.
for gz in "$testdata"/bench/*.gz; do
  name=$(basename "$gz" .gz)
  gzip -dc "$gz" >"$work/$name"
  head -c 65536 "$work/$name" >"$work/head-$name"
  check UTF-8 ICV-BIG5 "$work/$name" "4093/4099 65536/4096"
  check UTF-8 ICV-BIG5 "$work/head-$name" "1 5"
  "$icvconv" -s "$work/$name" >"$work/$name.big5"
  check ICV-BIG5 UTF-8 "$work/$name.big5" "4093/4099 65536/4096"
  head -c 65536 "$work/$name.big5" >"$work/head-$name.big5"
  check ICV-BIG5 UTF-8 "$work/head-$name.big5" "1 3 4093"
done

# The hard cases, Big5 side.
printf 'ok \xa4\xa4\xa4\xe5\n' >"$work/ok.big5"
printf 'lead before ASCII \xa4A and a bad trail \xa4\x7f end\n' >"$work/illegal.big5"
printf 'a stray byte \x80 end\n' >"$work/stray.big5"
printf 'cut lead \xa4' >"$work/cut.big5"
for f in "$work"/ok.big5 "$work"/illegal.big5 "$work"/stray.big5 "$work"/cut.big5; do
  check ICV-BIG5 UTF-8 "$f" "1 2 3 4096"
  check ICV-BIG5 UTF-8 "$f" "1 7" "-c" "//IGNORE"
done

# The variants: the corpora both ways, the hard cases, and Big5-HKSCS
# compositions.
for code in $variants; do
  for f in $hard; do
    check UTF-8 "ICV-$code" "$f" "1 4096"
  done
  for gz in "$testdata"/bench/*.gz; do
    name=$(basename "$gz" .gz)
    check UTF-8 "ICV-$code" "$work/$name" "65536/4096"
    "$icvconv" -s -t "$code" "$work/$name" >"$work/$name.$code"
    check "ICV-$code" UTF-8 "$work/$name.$code" "65536/4096"
  done
done
# A composition cut between calls still combines; a base at the very end
# comes out alone at the reset call.
printf 'compose \xc3\x8a\xcc\x84 and \xc3\xaa\xcc\x8c end \xc3\x8a' >"$work/compose.txt"
check UTF-8 ICV-BIG5-HKSCS "$work/compose.txt" "1 2 3 9 4096"
# Codes of two characters, into a chain whose output fills between them:
# after 2047 characters in a call's 4096 bytes, and at every character with
# room for one.
{ head -c 2047 /dev/zero | tr '\0' a; printf '\x88\xa5\n'; } >"$work/pair.big5hkscs"
printf 'x\x88\x62\x88\x64y\x88\xa3\x88\xa5\n' >"$work/pairs.big5hkscs"
for case in pair.big5hkscs/4096 pairs.big5hkscs/2; do
  f="$work/${case%/*}" room=${case#*/}
  "$icvconv" -s -f BIG5-HKSCS -t UTF-8 "$f" | iconv -f UTF-8 -t UTF-16LE >"$work/expected"
  if [[ $use_tool == 1 ]]; then
    compare "iconv(1) $(basename "$f") ICV-BIG5-HKSCS->UTF-16LE" "$work/expected" 0 \
      iconv -f ICV-BIG5-HKSCS -t UTF-16LE "$f"
  fi
  for size in 1 2 3 4096; do
    compare "iconv(3) in pieces of $size with room $room, $(basename "$f") ICV-BIG5-HKSCS->UTF-16LE" \
      "$work/expected" 0 "$pieces" ICV-BIG5-HKSCS UTF-16LE "$size" "$f" "$room"
  done
done

if [[ $failures -ne 0 ]]; then
  echo "$failures comparisons failed"
  exit 1
fi
echo "iconv comparison: all equal (both directions; variants: $variants)"
