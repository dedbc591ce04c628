#!/usr/bin/env bash
# icvconv --progress in a real pseudo-terminal (script(1)): the line shows
# on standard error and is cleared, never reaches standard output or the
# -o file, and stays away when standard error is not a terminal.
#   check_progress.sh ICVCONV SAMPLE_TXT SAMPLE_BIG5
set -euo pipefail
icvconv=$1
sample=$2
sample_big5=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/icvconv_progress.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "progress: $*" >&2; exit 1; }
command -v script >/dev/null || fail "script(1) is missing (Debian: bsdutils)"

# Runs a shell command with a pseudo-terminal as its terminal; prints what
# the terminal received.
on_terminal() { timeout 30 script -qec "$1" /dev/null </dev/null; }

# A slow input, so that the line is redrawn with a rate while it waits.
slow="(head -c 300 '$sample'; sleep 0.7; tail -c +301 '$sample')"

# -o: the line is on the terminal, the file holds the conversion only.
screen=$(on_terminal "$slow | '$icvconv' --progress -o '$work/out.big5'")
cmp "$work/out.big5" "$sample_big5" || fail "-o file differs"
[[ $screen == *"icvconv: (standard input): 909 B, "*"B/s"* ]] || fail "no redrawn line with a rate: $(printf %q "$screen")"
[[ $screen == *$'\r\033[K' ]] || fail "the line is not cleared at the end: $(printf %q "$screen")"

# A known size: share and time left.
screen=$(on_terminal "'$icvconv' --progress --block-size=1 '$sample' -o '$work/out2.big5'")
[[ $screen == *"of 909 B (0%)"* ]] || fail "no size on the first line: $(printf %q "$screen")"
cmp "$work/out2.big5" "$sample_big5" || fail "-o file differs with a known size"

# Standard output to a pipe on the terminal: nothing of the line in it.
on_terminal "$slow | '$icvconv' --progress | cat > '$work/piped.big5'" >/dev/null
cmp "$work/piped.big5" "$sample_big5" || fail "standard output holds more than the conversion"

# Without a terminal: silent, unless asked for always.
"$icvconv" --progress "$sample" 2>"$work/err" >/dev/null
[[ ! -s $work/err ]] || fail "a line without a terminal: $(cat "$work/err")"
"$icvconv" --progress=always "$sample" 2>"$work/err" >"$work/always.big5"
grep -q "icvconv: " "$work/err" || fail "--progress=always drew nothing"
cmp "$work/always.big5" "$sample_big5" || fail "--progress=always changed the output"
# Never without the option, on a terminal either.
screen=$(on_terminal "'$icvconv' '$sample' -o '$work/out3.big5'")
[[ -z $screen ]] || fail "a line without --progress: $(printf %q "$screen")"
echo "progress: all as expected"
