#!/usr/bin/env python3
"""Writes the flat direct indexes of the CP950 and Big5-HKSCS writers,
../generated/cp950_direct_index.cpp and ../generated/big5hkscs_direct_index.cpp,
from the Unicode-to-code pairs of the committed tables beside them
(../generated/cp950_tables.cpp, ../generated/big5hkscs_tables.cpp), so
that the run converters look every BMP character up with one load, as
Big5's does. Code points above U+FFFF keep
the two-level index of the tables.

    python3 gen_variant_direct_indexes.py

tests/big5_variant_direct_index_test.cpp checks that each index agrees
with its table entry by entry.
"""
import re
import sys
from pathlib import Path

from direct_index import render_direct_index

HERE = Path(__file__).resolve().parent
GENERATED = HERE.parent / "generated"
MEMBERS = [
    ("cp950", "unicode_cp950_tab", "cp950_tables.cpp", 19710),
    ("big5hkscs", "unicode_big5hkscs_tab", "big5hkscs_tables.cpp", 18454),
]
PAIR = re.compile(r"\{0x([0-9A-Fa-f]+),\s*0x([0-9A-Fa-f]+)\}")


def table_pairs(source, symbol):
    """The (code point, code) pairs of the array `symbol` in `source`."""
    text = source.read_text()
    start = text.index(f"{symbol}[")
    body = text[text.index("{", start) + 1:text.index("};", start)]
    return [(int(cp, 16), int(code, 16)) for cp, code in PAIR.findall(body)]


def main():
    for member, symbol, source, count in MEMBERS:
        pairs = table_pairs(GENERATED / source, symbol)
        if len(pairs) != count:
            sys.exit(f"{source}: {len(pairs)} pairs in {symbol}, expected {count}")
        if [cp for cp, _ in pairs] != sorted({cp for cp, _ in pairs}):
            sys.exit(f"{source}: {symbol} is not sorted by code point without repeats")
        bmp = [(cp, code) for cp, code in pairs if cp <= 0xFFFF and cp >= 0x80]
        text = render_direct_index(f"{member}_direct_index", bmp,
                                   "encodings/variant_direct_indexes.h",
                                   "encodings/generator/gen_variant_direct_indexes.py")
        (GENERATED / f"{member}_direct_index.cpp").write_text(text + "\n")


if __name__ == "__main__":
    main()
