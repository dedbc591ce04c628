#!/usr/bin/env bash
# The hand-written C and C++ sources keep the layout of .clang-format; the
# generated tables (in generated/ folders) are their generators' to shape.
#   scripts/check_format.sh          report what differs, exit 1 if anything does
#   scripts/check_format.sh --fix    rewrite the files in place
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[[ ${1:-} == --fix ]] && mode=(-i)
mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' '*.inc' | grep -v '/generated/')
clang-format "${mode[@]}" "${files[@]}"
