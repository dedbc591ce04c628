#!/usr/bin/env bash
# icvconv(1) renders as a manual page and documents every long option that
# icvconv --help shows.
#   check_manual_page.sh ROFF_FILE ICVCONV
set -euo pipefail
page=$(MANWIDTH=100 man -l "$1" 2>/dev/null || groff -man -Tutf8 "$1")
grep -q '^NAME' <<<"$page" || { echo "no NAME section in $1" >&2; exit 1; }
failed=0
for option in $("$2" --help | grep -o -- '--[a-z-]*' | sort -u); do
    if ! grep -q -- "$option" <<<"$page"; then
        echo "$option is in --help but not in the manual page" >&2
        failed=1
    fi
done
exit "$failed"
