#!/usr/bin/env bash
# The bash completion of icvconv offers its options, their values and the
# code set names of the conversions that the given icvconv lists.
#   check_completion.sh COMPLETION_FILE ICVCONV
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
failed=0

# expect "WANTED..." WORD...: completing the last WORD offers every WANTED.
expect()
{
    local wanted=$1
    shift
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _icvconv || true
    local got=" ${COMPREPLY[*]} " w
    for w in $wanted; do
        if [[ $got != *" $w "* ]]; then
            echo "completing '$*': '$w' missing from:$got" >&2
            failed=1
        fi
    done
}

expect "--from-code= --to-code= --illegal= --unmapped=" --
expect "--unmapped=" --unm
expect "--unmapped=error --unmapped=translit" --unmapped=
expect "error" --unmapped = e
expect "UTF-8 UTF8 BIG5 BIG-5 BIG-FIVE BIGFIVE CN-BIG5 CSBIG5" -t ""
expect "BIG5 BIG-5" -f big
expect "--to-code=BIG5" --to-code=BIG
expect "BIG5//TRANSLIT BIG5//IGNORE" -t BIG5//
expect "stop skip replace hex" --illegal ""
if ((failed)); then
    exit 1
fi
echo "completion: all offered"
