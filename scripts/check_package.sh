#!/usr/bin/env bash
# Builds the Debian packages from debian/ with dpkg-buildpackage, in a
# scratch copy of the source tree, checks what they hold, installs them with
# dpkg, uses them as a user would (icvconv, its manual page and completion,
# iconv(1) without GCONV_PATH, the Python codec, a C program built against
# libicv-dev), purges them and checks that the system is as it was. Then
# lintian, which must report no error and no warning.
#   check_package.sh            build, then check
#   check_package.sh --debs DIR check the packages already built in DIR
# Needs root (dpkg). Every command that runs the packages has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD

packages=(libicv1 libicv-dev icvconv icv-modules icv-gconv python3-icv-codecs)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
gconv_dir=/usr/lib/$multiarch/gconv
sample=$source_tree/testdata/sample/sample.txt
sample_big5=$source_tree/testdata/sample/sample.big5

fail() { echo "check_package: $*" >&2; exit 1; }
run() { timeout 60 "$@"; }
# dpkg, waiting up to two minutes for another dpkg or apt to finish.
dpkg_waiting() {
  local out
  for _ in {1..60}; do
    out=$(dpkg "$@" 2>&1) && return 0
    grep -q 'frontend lock\|database area is locked' <<<"$out" || { echo "$out" >&2; return 1; }
    sleep 2
  done
  echo "$out" >&2
  return 1
}
# The directories that the packages write into, listed one level deep, and
# the C library's gconv cache: taken before installing and after purging.
system_state() {
  local dir
  for dir in /usr/bin /usr/include /usr/lib/iconv "/usr/lib/$multiarch" "/usr/lib/$multiarch/cmake" \
             "/usr/lib/$multiarch/pkgconfig" "$gconv_dir" "$gconv_dir/gconv-modules.d" \
             /usr/lib/python3/dist-packages /usr/share/doc /usr/share/man/man1 \
             /usr/share/bash-completion/completions /usr/share/lintian/overrides /etc; do
    echo "== $dir"
    ls -A "$dir" 2>/dev/null || true
  done
  md5sum "$gconv_dir/gconv-modules.cache" 2>/dev/null || true
}

work=$(mktemp -d)
cleanup() {
  dpkg_waiting --purge "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- build ------------------------------------------------------------------
if [[ ${1:-} == --debs ]]; then
  debs=$(cd "$2" && pwd)
else
  # A copy of the tracked and new files: the build writes obj-*/ and the
  # .deb files beside the tree, never into the working tree or its parent.
  debs=$work
  mkdir "$work/icv"
  git ls-files -z -co --exclude-standard | while IFS= read -r -d '' f; do
    if [[ -e $f || -L $f ]]; then printf '%s\0' "$f"; fi
  done | xargs -0 cp --parents -t "$work/icv"
  # The system's own tools, as on a build daemon (no python3 of a version
  # manager ahead of /usr/bin).
  (cd "$work/icv" &&
    env PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        DEB_BUILD_OPTIONS="parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-4} ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -b -us -uc >"$work/build.log" 2>&1) ||
    { tail -40 "$work/build.log" >&2; fail "dpkg-buildpackage failed (log above)"; }
fi
deb_files=()
for p in "${packages[@]}"; do
  f=$(ls "$debs/${p}_"*.deb 2>/dev/null | head -1 || true)
  [[ -n $f ]] || fail "no package $p was built"
  deb_files+=("$f")
done
deb_of() { ls "$debs/${1}_"*.deb; }

# --- what the packages hold ---------------------------------------------------
contents() { dpkg-deb -c "$(deb_of "$1")" | awk '{print $6}' | sed 's,^\./,/,'; }
for p in "${packages[@]}"; do contents "$p"; done > "$work/all-contents"
stray_headers=$(grep -E '^/usr/include/.+\.h$' "$work/all-contents" | grep -v '^/usr/include/icv/' || true)
[[ -z $stray_headers ]] || fail "headers outside /usr/include/icv/: $stray_headers"
contents icvconv | grep -qx /usr/share/man/man1/icvconv.1.gz || fail "icvconv ships no compressed manual page"
! contents icvconv | grep -qx /usr/share/man/man1/icvconv.1 || fail "icvconv ships an uncompressed manual page"
dpkg-deb --info "$(deb_of libicv1)" symbols 2>/dev/null | grep -q '^ icv_open@ICV_1.0 ' ||
  fail "libicv1 has no symbols file listing icv_open"
contents icv-gconv | grep -qx "$gconv_dir/gconv-modules.d/icv.conf" || fail "icv-gconv does not register in $gconv_dir"
! contents icv-gconv | grep -qx "$gconv_dir/gconv-modules" || fail "icv-gconv would replace the C library's gconv-modules"

# --- install --------------------------------------------------------------------
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q installed; then
    dpkg_waiting --purge "$p" >/dev/null
  fi
done
system_state > "$work/before"
dpkg_waiting -i "${deb_files[@]}" || fail "dpkg -i failed"
for p in "${packages[@]}"; do dpkg -L "$p"; done | grep -vx '/\.' | sort -u > "$work/installed-paths"
# No installed binary names a directory of the build tree, such as its
# module directory: everything is found through the installed layout.
if [[ ${1:-} != --debs ]]; then
  build_tree="$work/icv/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)"
  naming=""
  while IFS= read -r path; do
    if [[ -f $path ]] && readelf -h "$path" >/dev/null 2>&1 && grep -q -a -F "$build_tree" "$path"; then
      naming+=" $path"
    fi
  done < "$work/installed-paths"
  [[ -z $naming ]] || fail "installed binaries name the build tree $build_tree:$naming"
fi

# --- use ------------------------------------------------------------------------
cd "$work"  # nothing from the source tree on the way (python/, modules)
unset GCONV_PATH ICV_LIBRARY ICV_MODULE_PATH PYTHONPATH
[[ $(command -v icvconv) == /usr/bin/icvconv ]] || fail "icvconv is not /usr/bin/icvconv"
run /usr/bin/icvconv "$sample" -o "$work/sample.big5" || fail "icvconv $sample failed"
cmp -s "$work/sample.big5" "$sample_big5" || fail "icvconv wrote other bytes than $sample_big5"
run /usr/bin/icvconv -f BIG5 -t UTF-8 "$sample_big5" | cmp -s - "$sample" || fail "icvconv -f BIG5 did not give back $sample"
printf 'caf\xc3\xa9 \xe6\x88\x91\xe4\xbb\xac \xe2\x82\xac5\n' > "$work/translit.txt"
translit=$(run /usr/bin/icvconv -t BIG5//TRANSLIT "$work/translit.txt" 2>"$work/translit.err" | iconv -f BIG5 -t UTF-8) ||
  fail "icvconv -t BIG5//TRANSLIT failed: $(cat "$work/translit.err")"
[[ $translit == "cafe 我們 EUR5" && ! -s $work/translit.err ]] ||
  fail "transliteration gave '$translit': $(cat "$work/translit.err")"
run /usr/bin/icvconv -l | grep -qE $'^UTF-8, UTF8(, [^>]*)? -> BIG5, BIG-5[^\t]*\t/usr/lib/iconv/UTF-8%BIG5\\.so$' ||
  fail "icvconv -l does not list /usr/lib/iconv/UTF-8%BIG5.so"

[[ $(man -w icvconv) == /usr/share/man/man1/icvconv.1.gz ]] || fail "man -w icvconv: $(man -w icvconv 2>&1)"
MANWIDTH=80 man -P cat icvconv 2>/dev/null | grep -q -- '--unmapped=POLICY' || fail "man icvconv does not show --unmapped=POLICY"
bash -c 'source /usr/share/bash-completion/completions/icvconv && COMP_WORDS=(icvconv -t BIG-F) COMP_CWORD=2 &&
         _icvconv && [[ ${COMPREPLY[*]} == BIG-FIVE ]]' || fail "bash completion does not complete -t BIG-F"

# iconv(1) knows the adapter's code sets from the C library's own directory.
[[ $(printf '\xe4\xb8\xad\xe6\x96\x87' | run iconv -f UTF-8 -t ICV-BIG5 | od -An -tx1 | tr -d ' \n') == a4a4a4e5 ]] ||
  fail "iconv -f UTF-8 -t ICV-BIG5 (without GCONV_PATH) did not write a4a4a4e5"
run iconv -f ICV-BIG5 -t UTF-8 "$sample_big5" | cmp -s - "$sample" || fail "iconv -f ICV-BIG5 did not give back $sample"

# A C program built against libicv-dev as installed, through pkg-config.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror "$source_tree/tests/installation/capi_consumer/capi_test.c" \
  $(pkg-config --cflags --libs icv) -o "$work/capi_test" || fail "capi_test.c does not build against libicv-dev"
run "$work/capi_test" >/dev/null || fail "capi_test failed against the installed packages"

module=$(run /usr/bin/python3 -c 'import icv_codecs; print(icv_codecs.__file__)') ||
  fail "python3 cannot import icv_codecs"
[[ $module == /usr/lib/python3/dist-packages/icv_codecs/* ]] || fail "icv_codecs imported from $module"
run /usr/bin/python3 -c 'import icv_codecs; assert "中文".encode("icv-big5") == b"\xa4\xa4\xa4\xe5"' ||
  fail "the Python codec icv-big5 does not convert"

# --- purge ----------------------------------------------------------------------
dpkg_waiting --purge "${packages[@]}" || fail "dpkg --purge failed"
while IFS= read -r path; do
  [[ -e $path || -L $path ]] || continue
  # A directory that other packages also own stays, and only that.
  if [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  fail "$path is left after dpkg --purge"
done < "$work/installed-paths"
system_state > "$work/after"
! iconv -l | grep -q 'ICV-BIG5' || fail "iconv -l still lists ICV-BIG5 after dpkg --purge"
diff -u "$work/before" "$work/after" >&2 || fail "the system differs after dpkg --purge (diff above)"

# --- lintian --------------------------------------------------------------------
changes=$(ls "$debs"/*.changes 2>/dev/null | head -1 || true)
lintian_rc=0
# shellcheck disable=SC2086
lintian --fail-on error,warning ${changes:-${deb_files[*]}} >"$work/lintian.txt" 2>&1 || lintian_rc=$?
grep -v '^running with root privileges' "$work/lintian.txt" >&2 || true
((lintian_rc == 0)) || fail "lintian reports errors or warnings, or failed (exit status $lintian_rc, above)"
echo "package: built, checked, installed, used, purged, lintian clean"
