#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds programs against the
# installed libicv as outsiders would: a C99 program through pkg-config, and
# a CMake project through find_package. Both run from a directory of their
# own, once in place and once after the installed tree has been moved, and
# must find the installed modules each time. Before that: every installed
# header is under include/icv/ and compiles on its own (CXX: the C++ compiler).
#   run_capi_install_test.sh BUILD_DIR C_COMPILER "C_FLAGS" [GENERATOR]
set -euo pipefail

build_dir=$1
cc=$2
cflags=$3
generator=${4:-Ninja}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
# shellcheck source=tests/installation/keep_install_records.sh
source "$here/keep_install_records.sh"
trap 'restore_install_records; rm -rf "$work"' EXIT
unset ICV_MODULE_PATH

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null

# Every header under include/icv/, and each of them compiles on its own: C99
# for icv.h (as <icv.h> and <icv/icv.h>), C++20 for the host layer's.
stray=$(find "$work/prefix/include" -type f ! -path "$work/prefix/include/icv/*")
[[ -z $stray ]] || { echo "headers outside include/icv/: $stray" >&2; exit 1; }
for include in '<icv.h>' '<icv/icv.h>'; do
  echo "#include $include" | "$cc" -std=c99 -Wall -Werror -fsyntax-only \
    -I"$work/prefix/include/icv" -I"$work/prefix/include" -x c - ||
    { echo "#include $include does not compile" >&2; exit 1; }
done
cxx=${CXX:-c++}
for header in "$work/prefix/include/icv"/*/*.h; do
  relative=${header#"$work/prefix/include/icv/"}
  echo "#include <$relative>" | "$cxx" -std=c++20 -Wall -Werror -fsyntax-only \
    -I"$work/prefix/include/icv" -x c++ - ||
    { echo "the installed $relative does not compile on its own" >&2; exit 1; }
done

# The installed library directory (lib, or lib/<multiarch>).
pc_file=$(find "$work/prefix" -name icv.pc -path '*/pkgconfig/*' | head -1)
[[ -n $pc_file ]] || { echo "icv.pc was not installed" >&2; exit 1; }
libdir_rel=$(dirname "$(dirname "${pc_file#"$work/prefix/"}")")

soname=$(readelf -d "$work/prefix/$libdir_rel/libicv.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[[ $soname == libicv.so.1 ]] || { echo "libicv soname is '$soname'" >&2; exit 1; }

# 1. pkg-config and a plain C99 compile against the installed header.
export PKG_CONFIG_PATH="$work/prefix/$libdir_rel/pkgconfig"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Werror $cflags "$here/capi_consumer/capi_test.c" \
  $(pkg-config --cflags --libs icv) -o "$work/capi_test_pkgconfig"
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && LD_LIBRARY_PATH="$work/prefix/$libdir_rel" "$work/capi_test_pkgconfig")

# 2. The same tree moved: the library finds its modules from where it is.
mv "$work/prefix" "$work/moved"
(cd "$work/elsewhere" && LD_LIBRARY_PATH="$work/moved/$libdir_rel" "$work/capi_test_pkgconfig")

# 3. find_package against the moved tree.
cmake -S "$here/capi_consumer" -B "$work/consumer" -G "$generator" \
  -DCMAKE_PREFIX_PATH="$work/moved" -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$work/consumer" >/dev/null
(cd "$work/elsewhere" && "$work/consumer/capi_test")
echo "capi install test: passed"
