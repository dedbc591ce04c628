#!/usr/bin/env bash
# The adapter registered in the C library's own gconv directory, as the
# package installs it, with the cache of gconv-modules that iconvconfig
# builds there, and no GCONV_PATH (which would bypass the cache): our code
# sets convert both ways, with //TRANSLIT, and chain with the C library's
# steps and with each other. It all happens in a private mount namespace
# over copies of the directories; without one (no user namespaces), skipped.
#   check_gconv_cache.sh GCONV_BUILD_DIR MODULE_BUILD_DIR INSTALLED_MODULE_DIR ICONV_PIECES CODE_SETS
# CODE_SETS: the code sets with modules both ways (from the registry,
# space-separated).
set -uo pipefail

skip=77
gconv_build=$1
module_build=$2
installed_modules=$3
pieces=$4
read -r -a code_sets <<<"$5"
if [[ ${#code_sets[@]} -eq 0 ]]; then
  echo "FAIL: no code sets given"
  exit 1
fi

system_gconv=""
for dir in /usr/lib/*/gconv /usr/lib64/gconv /usr/lib/gconv; do
  if [[ -f $dir/gconv-modules || -d $dir/gconv-modules.d ]]; then
    system_gconv=$dir
    break
  fi
done
iconvconfig=$(command -v iconvconfig || echo /usr/sbin/iconvconfig)
# The adapter looks for its modules in the installed module directory; its
# parent is the mount point of a copy that has them.
mount_point=$(dirname "$installed_modules")
if [[ -z $system_gconv || ! -x $iconvconfig || ! -d $mount_point ]] ||
   ! unshare -rm true 2>/dev/null; then
  echo "skipped: needs the C library's gconv directory, iconvconfig, $mount_point and user namespaces"
  exit $skip
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/gconv/gconv-modules.d" "$work/lib/$(basename "$installed_modules")"
for f in "$system_gconv"/*; do
  [[ -f $f && $f != */gconv-modules.cache ]] && cp "$f" "$work/gconv/"
done
cp "$system_gconv"/gconv-modules.d/* "$work/gconv/gconv-modules.d/" 2>/dev/null
cp "$gconv_build/ICV.so" "$work/gconv/"
cp "$gconv_build/gconv-modules" "$work/gconv/gconv-modules.d/icv.conf"
cp "$module_build"/* "$work/lib/$(basename "$installed_modules")/"

cat >"$work/inside.sh" <<'INSIDE'
set -uo pipefail
work=$1 system_gconv=$2 mount_point=$3 iconvconfig=$4 pieces=$5
shift 5
mount --bind "$work/gconv" "$system_gconv" && mount --bind "$work/lib" "$mount_point" || exit 2
"$iconvconfig" || exit 2
[[ -f $system_gconv/gconv-modules.cache ]] || exit 2
unset GCONV_PATH
failures=0
# check FROM TO INPUT EXPECTED (both as printf formats)
check() {
  local from=$1 to=$2 got expected
  printf "$3" >"$work/in"
  expected=$(printf "$4" | od -An -tx1 | tr -d ' \n')
  got=$("$pieces" "$from" "$to" 1 "$work/in" 2>&1 | od -An -tx1 | tr -d ' \n')
  if [[ $got != "$expected" ]]; then
    echo "FAIL $from -> $to: $got, expected $expected"
    failures=$((failures + 1))
  fi
}
for code_set in "${@/#/ICV-}"; do
  check UTF-8 "$code_set" '\xe4\xb8\xad a' '\xa4\xa4 a'
  check UTF-16LE "$code_set" '\x2d\x4e' '\xa4\xa4'
  check "$code_set" UTF-8 '\xa4\xa4 a' '\xe4\xb8\xad a'
  check "$code_set" UTF-16LE '\xa4\xa4' '\x2d\x4e'
  check "$code_set" ICV-BIG5 '\xa4\xa4' '\xa4\xa4'
done
check UTF-8 ICV-BIG5//TRANSLIT '\xc3\xa9' 'e'
check UTF-8 ICV-CP950//TRANSLIT '\xc3\xa9' 'e'
check ICV-BIG5-HKSCS UTF-16LE 'x\x88\x62y' 'x\0\xca\0\x04\x03y\0'
exit $((failures != 0))
INSIDE
unshare -rm bash "$work/inside.sh" "$work" "$system_gconv" "$mount_point" "$iconvconfig" "$pieces" \
  "${code_sets[@]}"
status=$?
if [[ $status -eq 2 ]]; then
  echo "skipped: the private gconv directory could not be set up"
  exit $skip
fi
[[ $status -eq 0 ]] && echo "gconv cache: our code sets convert both ways through the C library's cache"
exit $status
