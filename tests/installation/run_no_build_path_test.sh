#!/usr/bin/env bash
# The installed programs and libraries name no directory of the build tree:
# they find their modules by the installed layout alone, whatever libdir the
# build was configured with (lib, lib/<multiarch>). Installs into a scratch
# prefix, looks for the build directory in every installed binary (debug
# information aside), then converts with the installed icvconv and through
# the installed iconv(3) adapter.
#   run_no_build_path_test.sh BUILD_DIR OBJCOPY ICONV_PIECES
set -euo pipefail

build_dir=$(realpath "$1")
objcopy=$2
pieces=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
# shellcheck source=tests/installation/keep_install_records.sh
source "$here/keep_install_records.sh"
trap 'restore_install_records; rm -rf "$work"' EXIT
unset ICV_MODULE_PATH GCONV_PATH
fail() { echo "no build path test: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# Every ELF file and archive of ELF objects.
binaries=$(find "$prefix" -type f -exec sh -c 'readelf -h "$1" >/dev/null 2>&1' sh {} \; -print | sort)
for name in libicv.so.1 ICV.so icvconv; do
  grep -q "/$name" <<<"$binaries" || fail "$name was not installed"
done
while IFS= read -r binary; do
  "$objcopy" --strip-debug "$binary" "$work/without-debug"
  count=$(grep -c -a -F "$build_dir" "$work/without-debug" || true)
  [[ $count -eq 0 ]] || fail "${binary#"$prefix/"} names the build tree $build_dir"
done <<<"$binaries"

# Still found: the modules beside the installed icvconv and the adapter.
icvconv="$prefix/bin/icvconv"
out=$(printf 'ab\xe4\xb8\x80' | "$icvconv" -f UTF-8 -t BIG5 | od -An -tx1 | tr -d ' \n')
[[ $out == 6162a440 ]] || fail "the installed icvconv wrote '$out'"
"$icvconv" -l | grep -q -F "$prefix/" || fail "the installed icvconv lists no installed module"
if "$icvconv" -l | grep -q -F "$build_dir"; then
  fail "the installed icvconv lists modules of the build tree"
fi
adapter=$(grep '/ICV.so$' <<<"$binaries")
printf 'ab' >"$work/in"
out=$(GCONV_PATH=$(dirname "$adapter") "$pieces" UTF-8 ICV-BIG5 7 "$work/in") ||
  fail "the installed adapter does not convert"
[[ $out == ab ]] || fail "the installed adapter wrote '$out'"
