#!/usr/bin/env bash
# Builds the Debian package, installs it with dpkg, runs the installed
# /usr/bin/icvconv on the sample (both directions, and transliteration),
# checks its manual page and completion, and removes the package again.
# Then installs the build into a scratch prefix and uninstalls it.
# Needs root (dpkg). Bounded: every run of the command has a time limit.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
deb=$(ls build/package/icvconv_*.deb)
sample=testdata/sample/sample.txt
sample_big5=testdata/sample/sample.big5
run() { timeout 60 "$@"; }

if dpkg-query -W icvconv >/dev/null 2>&1; then
  dpkg -r icvconv >/dev/null
fi
dpkg -i "$deb"
trap 'dpkg -r icvconv >/dev/null 2>&1 || true' EXIT

work=$(mktemp -d)
trap 'dpkg -r icvconv >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

[[ $(command -v icvconv) == /usr/bin/icvconv ]] || { echo "icvconv is not /usr/bin/icvconv" >&2; exit 1; }
run /usr/bin/icvconv "$sample" -o "$work/sample.big5"
cmp "$work/sample.big5" "$sample_big5"
run /usr/bin/icvconv -f utf8 -t big-five < "$sample" | cmp - "$sample_big5"
if [[ -e /usr/lib/iconv/BIG5%UTF-8.so ]]; then
  run /usr/bin/icvconv -f BIG5 -t UTF-8 "$sample_big5" | cmp - "$sample"
fi
# The packaged modules load the packaged transliteration library.
printf 'caf\xc3\xa9 \xe6\x88\x91\xe4\xbb\xac \xe2\x82\xac5\n' > "$work/translit.txt"
run /usr/bin/icvconv -t BIG5//TRANSLIT "$work/translit.txt" 2>"$work/translit.err" | iconv -f BIG5 -t UTF-8 > "$work/translit.out"
[[ $(cat "$work/translit.out") == "cafe 我們 EUR5" ]] || { echo "transliteration gave: $(cat "$work/translit.out")" >&2; exit 1; }
[[ ! -s $work/translit.err ]] || { cat "$work/translit.err" >&2; exit 1; }
run /usr/bin/icvconv -l | grep -q '^UTF-8, UTF8 -> BIG5, BIG-5.*	/usr/lib/iconv/UTF-8%BIG5.so$'

man -w icvconv | grep -q '^/usr/share/man/man1/icvconv.1'
MANWIDTH=80 man -P cat icvconv 2>/dev/null | grep -q -- '--unmapped=POLICY'
bash -c 'source /usr/share/bash-completion/completions/icvconv && COMP_WORDS=(icvconv -t BIG-F) COMP_CWORD=2 && _icvconv && [[ ${COMPREPLY[*]} == BIG-FIVE ]]'

dpkg -r icvconv
for gone in /usr/bin/icvconv /usr/lib/iconv/UTF-8%BIG5.so /usr/lib/iconv/cjkv_translit.so.1 \
            /usr/share/man/man1/icvconv.1.gz /usr/share/bash-completion/completions/icvconv; do
  [[ ! -e $gone ]] || { echo "$gone is left after dpkg -r" >&2; exit 1; }
done

# install strips, and uninstall removes what install wrote.
prefix="$work/prefix"
cmake --install build/package --prefix "$prefix" >/dev/null
if readelf -S "$prefix/bin/icvconv" | grep -q '\.symtab'; then
  echo "cmake --install left symbols in bin/icvconv" >&2
  exit 1
fi
cmake --build build/package --target uninstall >/dev/null
left=$(find "$prefix" -type f -o -type l)
[[ -z $left ]] || { echo "uninstall left: $left" >&2; exit 1; }
echo "package: installed, ran, removed"
