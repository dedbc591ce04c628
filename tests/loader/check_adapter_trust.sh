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
# The copies keep the build tree's layout: the adapter finds the module
# directory by its path relative to itself (../iconv, or ../../iconv from a
# multiarch gconv directory).
relative=$(realpath --relative-to="$adapter_dir" "$module_dir")
gconv="$work/tree"
rest=$relative
while [[ $rest == ../* ]]; do
  gconv="$gconv/up"
  rest=${rest#../}
done
modules=$(realpath -m "$gconv/$relative")
mkdir -p "$gconv" "$modules" "$work/ww"
cp "$adapter_dir/ICV.so" "$adapter_dir/gconv-modules" "$gconv/"
cp "$module_dir/UTF-8%BIG5.so" "$modules/"
find "$work/tree" -type d -exec chmod 755 {} +
printf 'ab' >"$work/in"
failed=0

convert() { GCONV_PATH="$gconv" "$pieces" UTF-8 ICV-BIG5 7 "$work/in" 2>/dev/null; }

[[ $(convert) == ab ]] || { echo "the adapter's copy does not convert from a safe directory" >&2; failed=1; }

chmod 777 "$modules"
if out=$(convert); then
  echo "the adapter loaded a module from a directory anyone may write to (wrote '$out')" >&2
  failed=1
fi
chmod 755 "$modules"

mv "$modules/UTF-8%BIG5.so" "$work/ww/m.so"
chmod 777 "$work/ww"
ln -s "$work/ww/m.so" "$modules/UTF-8%BIG5.so"
if out=$(convert); then
  echo "the adapter loaded a module through a symbolic link into a directory anyone may write to" >&2
  failed=1
fi
exit $failed
