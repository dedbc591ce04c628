#!/usr/bin/env python3
"""Writes the sources of encodings/generated/ named cp950_*.cpp,
the tables of the Windows code page 950.

The pairs start from Python's standard "cp950" codec, then follow what
Windows does where the codec goes its own way (README.md, "CP950", says
why for each):

  * C6A1..C7FC: the codec falls back on plain Big5 and reads kana,
    Cyrillic and circled numbers there; in the code page these rows are
    user-defined, so those 249 readings are dropped;
  * the four user-defined areas read and write as the Private Use Area,
    in the layout of Windows: FA40..FEFE as U+E000.., 8E40..A0FE as
    U+E311.., 8140..8DFE as U+EEB8.., C6A1..C8FE as U+F6B1..U+F848;
  * ten characters have two codes; each writes as the code that Windows
    writes (WRITTEN_AS), which for four box-drawing characters is not the
    codec's choice;
  * nine code points that the codec writes although no code reads as
    them (ONE_WAY, borrowed from plain Big5) write nothing.

Usage: gen_cp950_tables.py [output directory]
Run it by hand when the tables have to change; the build only compiles
the committed output.
"""
import sys
from pathlib import Path

from big5_family_tables import check, code_range, codec_decode, codec_encode, fail, write_member

FIRST_LEAD = 0x81
USER_DEFINED = [  # first code, last code, first code point
    (0xFA40, 0xFEFE, 0xE000),
    (0x8E40, 0xA0FE, 0xE311),
    (0x8140, 0x8DFE, 0xEEB8),
    (0xC6A1, 0xC8FE, 0xF6B1),
]
BORROWED_FROM_BIG5 = (0xC6A1, 0xC7FC, 249)
WRITTEN_AS = {
    0x2550: 0xF9F9, 0x255E: 0xF9E9, 0x2561: 0xF9EB, 0x256A: 0xF9EA,
    0x256D: 0xA27E, 0x256E: 0xA2A1, 0x2570: 0xA2A2, 0x256F: 0xA2A3,
    0x5341: 0xA451, 0x5345: 0xA4CA,
}
ONE_WAY = {0x00A2: 0xA246, 0x00A3: 0xA247, 0x00A5: 0xA244, 0x2022: 0xA145,
           0x203E: 0xA1C2, 0x223C: 0xA1E3, 0x2609: 0xA1F3, 0x2641: 0xA1F2,
           0xFF64: 0xA14E}
COUNT_DECODE = 19720
COUNT_ENCODE = 19710


def build():
    raw = codec_decode("cp950", range(FIRST_LEAD, 0xFF))
    decode = {}
    for code, chars in raw.items():
        if len(chars) != 1:
            fail(f"{code:04X} reads as {len(chars)} characters")
        decode[code] = chars[0]

    first, last, count = BORROWED_FROM_BIG5
    borrowed = [c for c in decode if first <= c <= last]
    if len(borrowed) != count:
        fail(f"{len(borrowed)} borrowed codes in {first:04X}..{last:04X}, expected {count}")
    for code in borrowed:
        del decode[code]

    for first, last, cp in USER_DEFINED:
        for code in code_range(first, last):
            if code in decode:
                fail(f"user-defined code {code:04X} already reads as U+{decode[code]:04X}")
            decode[code] = cp
            cp += 1

    codec = codec_encode("cp950")
    for cp, code in ONE_WAY.items():
        if codec.get(cp) != code or decode.get(code) == cp:
            fail(f"U+{cp:04X} -> {code:04X} is no longer a one-way pair of the codec")

    codes_of = {}
    for code, cp in sorted(decode.items()):
        codes_of.setdefault(cp, []).append(code)
    encode = {}
    for cp, codes in codes_of.items():
        if len(codes) == 1:
            encode[cp] = codes[0]
        elif WRITTEN_AS.get(cp) in codes and len(codes) == 2:
            encode[cp] = WRITTEN_AS[cp]
        else:
            fail(f"U+{cp:04X} has the codes {codes} and no rule")
    if len(WRITTEN_AS) != sum(1 for codes in codes_of.values() if len(codes) > 1):
        fail("WRITTEN_AS names a character that has one code")

    # Apart from the changes above, the codec writes exactly these pairs.
    for cp, code in codec.items():
        if cp in ONE_WAY or cp in WRITTEN_AS or BORROWED_FROM_BIG5[0] <= code <= BORROWED_FROM_BIG5[1]:
            continue
        if encode.get(cp) != code:
            fail(f"the codec writes U+{cp:04X} as {code:04X}")

    check(decode, encode, FIRST_LEAD, COUNT_DECODE, COUNT_ENCODE)
    return decode, encode


def main():
    default = Path(__file__).resolve().parent.parent / "generated"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    decode, encode = build()
    write_member(target, "cp950", Path(__file__).name, decode, encode, FIRST_LEAD, 0x100)

if __name__ == "__main__":
    main()
