#!/usr/bin/env python3
"""Cuts the end-to-end fixture out of the manual-page corpus, once.

Takes the lines from START_LINE on until the text reaches TARGET_BYTES,
dropping every line with a character on which Python's big5 codec and
the module's table disagree (or that neither can encode), and writes the
text together with its Big5 bytes as Python's codec produces them.

Usage: make_fixture.py <tw-man.txt> <encodings/generated/big5_tables.cpp>
"""
import re
import sys
from pathlib import Path

START_LINE = 3000
TARGET_BYTES = 140 * 1024
HERE = Path(__file__).resolve().parent


def module_table(path):
    pairs = re.findall(r"\{0x([0-9A-F]+), 0x([0-9A-F]+)\}", Path(path).read_text())
    return {int(k, 16): int(v, 16) for k, v in pairs}


def python_code(ch):
    try:
        b = ch.encode("big5")
    except UnicodeEncodeError:
        return None
    return (b[0] << 8) | b[1] if len(b) == 2 else None


def agrees(ch, table):
    cp = ord(ch)
    if cp < 0x80:
        return cp != 0
    code = table.get(cp)
    return code is not None and python_code(ch) == code


def main():
    corpus, table_src = sys.argv[1], sys.argv[2]
    table = module_table(table_src)
    lines = Path(corpus).read_text(encoding="utf-8").split("\n")[START_LINE:]
    kept, size, dropped = [], 0, 0
    for line in lines:
        if size >= TARGET_BYTES:
            break
        if all(agrees(ch, table) for ch in line):
            kept.append(line + "\n")
            size += len(kept[-1].encode("utf-8"))
        else:
            dropped += 1
    text = "".join(kept)
    (HERE / "tw-man-sample.utf8.txt").write_bytes(text.encode("utf-8"))
    (HERE / "tw-man-sample.big5").write_bytes(text.encode("big5"))
    print(f"{len(kept)} lines kept, {dropped} dropped, {size} UTF-8 bytes")


if __name__ == "__main__":
    main()
