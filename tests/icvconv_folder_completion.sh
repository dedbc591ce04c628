#!/usr/bin/env bash
# The bash completion of icvconv offers the options for folders of files
# and their values, and still completes file names after them.
#   icvconv_folder_completion.sh COMPLETION_FILE ICVCONV DIR
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
cd "$3"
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

touch folder_completion_file.txt
expect "--in-place --backup --backup= --preserve-time --force --recursive --detect --detect=" --
expect "-i -r" -
expect "--detect=full" --detect=
expect "auto" -f a
expect "folder_completion_file.txt" --backup folder_completion
expect "folder_completion_file.txt" --detect folder_completion
rm -f folder_completion_file.txt
if ((failed)); then
    exit 1
fi
echo "completion of the folder options: all offered"
