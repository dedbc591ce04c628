#!/usr/bin/env bash
# The "?" rate after transliteration on the Simplified Chinese sample, the
# module against its peers: builds icv_translit_rate in the release preset,
# makes the sample from the installed packages (bench/make_simplified_sample.py)
# and measures each part and the whole. Needs manpages-zh and fortunes-zh.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target icv_translit_rate -j2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for source in man fortunes all; do
  python3 bench/make_simplified_sample.py --source "$source" "$work/$source.txt" 2>/dev/null
  build/release/bench/icv_translit_rate "$@" "$work/$source.txt"
  echo
done
