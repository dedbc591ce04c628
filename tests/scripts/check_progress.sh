#!/usr/bin/env bash
# icvconv --progress in a real pseudo-terminal (script(1)): the line shows
# on standard error and is cleared, at the end and on an interrupt, never
# reaches standard output or the -o file, and stays away when standard
# error is not a terminal.
#   check_progress.sh ICVCONV SAMPLE_TXT SAMPLE_BIG5
set -euo pipefail
icvconv=$1
sample=$2
sample_big5=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/icvconv_progress.XXXXXX")
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "progress: $*" >&2; exit 1; }
command -v script >/dev/null || fail "script(1) is missing (Debian: bsdutils)"

# Runs a shell command with a pseudo-terminal as its terminal; prints what
# the terminal received.
on_terminal() { timeout 30 script -qec "$1" /dev/null </dev/null; }

# The same in the background, the terminal's screen going to $work/screen.
on_terminal_in_background() {
  : >"$work/screen"
  timeout 30 script -qec "$1" /dev/null </dev/null >"$work/screen" &
  background=$!
}

# Waits until the screen shows TEXT; false after 30 s.
screen_shows() {
  local text=$1 tries=0
  until [[ $(<"$work/screen") == *"$text"* ]]; do
    (( ++tries <= 600 )) || return 1
    sleep 0.05
  done
}

# -o with a slow input: the program's own screen paces the input. After
# the first 300 bytes, one byte at a time goes in until the line is
# redrawn with a rate; then the rest.
mkfifo "$work/slow"
on_terminal_in_background "'$icvconv' --progress -o '$work/out.big5' < '$work/slow'"
exec 3<>"$work/slow"  # read-write: never blocks, whatever became of the reader
head -c 300 "$sample" >&3
sent=300
size=$(wc -c <"$sample")
until [[ $(<"$work/screen") == *"B/s"* ]]; do
  (( sent < size - 1 )) || fail "no line with a rate after $sent bytes: $(printf %q "$(<"$work/screen")")"
  tail -c +$((sent + 1)) "$sample" | head -c 1 >&3
  sent=$((sent + 1))
  sleep 0.05
done
tail -c +$((sent + 1)) "$sample" >&3
exec 3>&-
wait "$background" || fail "the slow run failed"
screen=$(<"$work/screen")
cmp "$work/out.big5" "$sample_big5" || fail "-o file differs"
[[ $screen == *"icvconv: (standard input): "*"B/s"* ]] || fail "no redrawn line with a rate: $(printf %q "$screen")"
[[ $screen == *$'\r\033[K' ]] || fail "the line is not cleared at the end: $(printf %q "$screen")"

# An interrupt clears the line before the program ends.
mkfifo "$work/stalled"
on_terminal_in_background "echo \$\$ > '$work/pid'; exec '$icvconv' --progress -o /dev/null < '$work/stalled'"
exec 3<>"$work/stalled"
head -c 300 "$sample" >&3
screen_shows "icvconv: (standard input): " || fail "no line before the interrupt"
kill -INT "$(<"$work/pid")"
wait "$background" && fail "the interrupted run did not die of it"
exec 3>&-
screen=$(<"$work/screen")
[[ $screen == *"icvconv: (standard input): "*$'\r\033[K'* ]] ||
  fail "the line is not cleared on an interrupt: $(printf %q "$screen")"

# A known size: share and time left.
screen=$(on_terminal "'$icvconv' --progress --block-size=1 '$sample' -o '$work/out2.big5'")
[[ $screen == *"of 909 B (0%)"* ]] || fail "no size on the first line: $(printf %q "$screen")"
cmp "$work/out2.big5" "$sample_big5" || fail "-o file differs with a known size"

# Standard output to a pipe on the terminal: nothing of the line in it.
on_terminal "cat '$sample' | '$icvconv' --progress | cat > '$work/piped.big5'" >/dev/null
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
