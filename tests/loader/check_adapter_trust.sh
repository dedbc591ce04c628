#!/usr/bin/env bash
# The iconv(3) adapter loads modules through the same loader and checks as
# icvconv and libicv: a copy of the adapter and a module in a tree of their
# own convert while the module directory is the owner's alone, and are
# refused once anyone may write to it, or when the module is a symbolic
# link into such a directory.
#   check_adapter_trust.sh ADAPTER_DIR MODULE_DIR ICONV_PIECES
set -euo pipefail
adapter_dir=$1
module_dir=$2
pieces=$3

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir -p "$work/lib/icv-gconv" "$work/lib/iconv" "$work/ww"
cp "$adapter_dir/ICV.so" "$adapter_dir/gconv-modules" "$work/lib/icv-gconv/"
cp "$module_dir/UTF-8%BIG5.so" "$work/lib/iconv/"
chmod 755 "$work/lib" "$work/lib/icv-gconv" "$work/lib/iconv"
printf 'ab' >"$work/in"
failed=0

convert() { GCONV_PATH="$work/lib/icv-gconv" "$pieces" UTF-8 ICV-BIG5 7 "$work/in" 2>/dev/null; }

[[ $(convert) == ab ]] || { echo "the adapter's copy does not convert from a safe directory" >&2; failed=1; }

chmod 777 "$work/lib/iconv"
if out=$(convert); then
  echo "the adapter loaded a module from a directory anyone may write to (wrote '$out')" >&2
  failed=1
fi
chmod 755 "$work/lib/iconv"

mv "$work/lib/iconv/UTF-8%BIG5.so" "$work/ww/m.so"
chmod 777 "$work/ww"
ln -s "$work/ww/m.so" "$work/lib/iconv/UTF-8%BIG5.so"
if out=$(convert); then
  echo "the adapter loaded a module through a symbolic link into a directory anyone may write to" >&2
  failed=1
fi
exit $failed
