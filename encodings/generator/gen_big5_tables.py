#!/usr/bin/env python3
"""Writes the sources of encodings/generated/ named big5_*.cpp, the tables
of Big5, through big5_family_tables.write_member as for every member of
the family.

The Unicode-to-Big5 pairs start from Python's standard "big5" codec in the
encoding direction (every BMP code point it can encode), then get this
module's adjustments:

  * three symbol-area codes that the module leaves without a record are
    dropped, so their characters have no Big5 code: A15A (U+2574),
    A1C3 (U+FFE3), A1C5 (U+02CD);
  * seven ideographs at F9D6..F9DC are added, the tail of the last lead
    byte that the codec does not encode.

The Big5-to-Unicode table reverses every pair and adds the Big5 codes
that no pair produces, read one way (never written):

  * seven codes read as the codec decodes them (REVERSE_ONLY);
  * the ETEN box drawing at F9DD..F9FE, read as the codec of the Windows
    code page 950 decodes them, as the C library's BIG5 does (ETEN_BOX).

Beside the family's files, big5_tables.cpp holds where each page of code
points starts in the Unicode-to-Big5 table, which the descriptor's
bisection narrows itself to.

Usage: gen_big5_tables.py [output directory]
Run it by hand when the table has to change; the build only compiles
the committed output.
"""
import sys
from pathlib import Path

from big5_family_tables import check, write_member

DROPPED = {0x2574: 0xA15A, 0xFFE3: 0xA1C3, 0x02CD: 0xA1C5}
ADDED = {0x7881: 0xF9D6, 0x92B9: 0xF9D7, 0x88CF: 0xF9D8, 0x58BB: 0xF9D9,
         0x6052: 0xF9DA, 0x7CA7: 0xF9DB, 0x5AFA: 0xF9DC}
EXPECTED_COUNT = 13710
# Big5 codes without a Unicode-to-Big5 pair, and what reading them gives.
REVERSE_ONLY = {0xA15A: 0x2574, 0xA1C3: 0xFFE3, 0xA1C5: 0x02CD, 0xA1FE: 0xFF0F,
                0xA240: 0xFF3C, 0xA2CC: 0x5341, 0xA2CE: 0x5345}
ETEN_BOX = range(0xF9DD, 0xF9FF)
EXPECTED_REVERSE_COUNT = 13751
FIRST_LEAD = 0xA1


def codec_pairs():
    pairs = {}
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        try:
            b = chr(cp).encode("big5")
        except UnicodeEncodeError:
            continue
        if len(b) == 2:
            pairs[cp] = (b[0] << 8) | b[1]
    return pairs


def valid_big5(code):
    lead, trail = code >> 8, code & 0xFF
    return 0xA1 <= lead <= 0xF9 and (0x40 <= trail <= 0x7E or 0xA1 <= trail <= 0xFE)


def build():
    pairs = codec_pairs()
    for cp, code in DROPPED.items():
        if pairs.get(cp) != code:
            sys.exit(f"codec no longer maps U+{cp:04X} to {code:04X}")
        del pairs[cp]
    for cp, code in ADDED.items():
        if cp in pairs or code in pairs.values():
            sys.exit(f"added pair U+{cp:04X} -> {code:04X} collides")
        pairs[cp] = code
    table = sorted(pairs.items())
    values = [v for _, v in table]
    if len(table) != EXPECTED_COUNT:
        sys.exit(f"{len(table)} pairs, expected {EXPECTED_COUNT}")
    if len(set(values)) != len(values):
        sys.exit("a Big5 code occurs twice")
    for cp, code in table:
        if not (0xA2 <= cp <= 0xFF64) or 0xE000 <= cp <= 0xF8FF or not valid_big5(code):
            sys.exit(f"pair U+{cp:04X} -> {code:04X} out of range")
    return table


def render_page_start(table):
    """Where each 256-code-point page of the BMP starts in the table, so that
    the bisection only searches the records of the character's own page."""
    starts = [sum(1 for k, _ in table if k < page << 8) for page in range(257)]
    out = ["// unicode_big5_tab[unicode_big5_page_start[p] .. unicode_big5_page_start[p + 1])",
           "// holds the keys from U+pp00 to U+ppFF.",
           'extern "C" const unsigned short unicode_big5_page_start[257] = {']
    per_line = 12
    for i in range(0, len(starts), per_line):
        out.append("    " + " ".join(f"{v}," for v in starts[i:i + per_line]))
    out.append("};")
    out.append("")
    return out


def build_reverse(table):
    reverse = {code: cp for cp, code in table}
    for code, cp in REVERSE_ONLY.items():
        if code in reverse:
            sys.exit(f"reverse-only code {code:04X} already has a pair")
        decoded = bytes([code >> 8, code & 0xFF]).decode("big5")
        if decoded != chr(cp):
            sys.exit(f"codec reads {code:04X} as {decoded!r}, expected U+{cp:04X}")
        reverse[code] = cp
    for code in ETEN_BOX:
        if code in reverse:
            sys.exit(f"box-drawing code {code:04X} already has a pair")
        decoded = bytes([code >> 8, code & 0xFF]).decode("cp950")
        if len(decoded) != 1 or not 0x2550 <= ord(decoded) <= 0x2593:
            sys.exit(f"cp950 reads {code:04X} as {decoded!r}, not as box drawing")
        reverse[code] = ord(decoded)
    rows = sorted(reverse.items())
    if len(rows) != EXPECTED_REVERSE_COUNT:
        sys.exit(f"{len(rows)} reverse records, expected {EXPECTED_REVERSE_COUNT}")
    return rows


def main():
    default = Path(__file__).resolve().parent.parent / "generated"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    table = build()
    reverse = build_reverse(table)
    encode = dict(table)
    decode = dict(reverse)
    # Only the codes read one way may read as a character that writes no code.
    one_way = list(REVERSE_ONLY) + list(ETEN_BOX)
    unwritten = {decode[code] for code in one_way if decode[code] not in encode}
    check(decode, encode, FIRST_LEAD, EXPECTED_REVERSE_COUNT, EXPECTED_COUNT, unwritten)
    write_member(target, "big5", Path(__file__).name, decode, encode, FIRST_LEAD, 0x100,
                 render_page_start(table))


if __name__ == "__main__":
    main()
