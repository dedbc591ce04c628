#!/usr/bin/env bash
# "uninstall" after "cmake --install": every installed file goes, and every
# directory that the install created, so that nothing is left, not even an
# empty directory; directories that were there before stay. Also: a plain
# install strips the programs (unless ICV_INSTALL_STRIP is off).
#   run_uninstall_test.sh BUILD_DIR STRIP(ON|OFF)
set -euo pipefail

build_dir=$1
strip=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
# shellcheck source=tests/installation/keep_install_records.sh
source "$here/keep_install_records.sh"
trap 'restore_install_records; rm -rf "$work"' EXIT
fail() { echo "uninstall test: $*" >&2; exit 1; }

install_then_uninstall() {  # PREFIX [cmake --install options...]
  local prefix=$1
  shift
  cmake --install "$build_dir" --prefix "$prefix" "$@" >/dev/null
  [[ -n $(find "$prefix" -type f) ]] || fail "cmake --install $* wrote nothing into $prefix"
  cmake --build "$build_dir" --target uninstall >/dev/null
}

# 1. A prefix that did not exist: afterwards it does not exist either.
install_then_uninstall "$work/fresh"
[[ ! -e $work/fresh ]] || fail "left in a new prefix: $(find "$work/fresh" | sort | tr '\n' ' ')"

# 2. A prefix with directories of its own: exactly those stay.
mkdir -p "$work/existing/share/man" "$work/existing/lib" "$work/existing/include"
(cd "$work/existing" && find . | sort) > "$work/before"
install_then_uninstall "$work/existing"
(cd "$work/existing" && find . | sort) > "$work/after"
diff -u "$work/before" "$work/after" >&2 || fail "the prefix differs from before the install (diff above)"

# 3. Twice into one prefix, then one component: uninstall removes both.
cmake --install "$build_dir" --prefix "$work/twice" >/dev/null
install_then_uninstall "$work/twice"
install_then_uninstall "$work/component" --component dev
[[ ! -e $work/twice && ! -e $work/component ]] || fail "left after installing twice or one component"

# 4. A plain install strips the program.
cmake --install "$build_dir" --prefix "$work/stripped" >/dev/null
if [[ $strip == ON ]] && readelf -S "$work/stripped/bin/icvconv" | grep -q '\.symtab'; then
  fail "cmake --install left symbols in bin/icvconv"
fi
echo "uninstall test: passed"
