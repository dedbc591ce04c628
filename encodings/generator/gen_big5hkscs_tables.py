#!/usr/bin/env python3
"""Writes encodings/big5hkscs_tables.cpp, the tables of Big5-HKSCS
(HKSCS-2008).

The pairs start from Python's standard "big5hkscs" codec, which carries
the standard up to its 2004 edition, then get:

  * the 68 characters that HKSCS-2008 added at 877A..87DF (HKSCS_2008),
    many of them above U+FFFF;
  * the four codes that stand for two characters each (COMPOSED): their
    reading is a placeholder, PLACEHOLDER_MIN plus the code, which the
    modules' composition tables turn into the two characters and back.

Usage: gen_big5hkscs_tables.py [output path]
Run it by hand when the tables have to change; the build only compiles
the committed output.
"""
import sys
from pathlib import Path

from big5_family_tables import (PLACEHOLDER_MIN, check, codec_decode, codec_encode, fail,
                                render)

FIRST_LEAD = 0x87
HKSCS_2008 = {
    0x877A: 0x3875, 0x877B: 0x21D53, 0x877C: 0x2369E, 0x877D: 0x26021, 0x877E: 0x3EEC,
    0x87A1: 0x258DE, 0x87A2: 0x3AF5, 0x87A3: 0x7AFC, 0x87A4: 0x9F97, 0x87A5: 0x24161,
    0x87A6: 0x2890D, 0x87A7: 0x231EA, 0x87A8: 0x20A8A, 0x87A9: 0x2325E, 0x87AA: 0x430A,
    0x87AB: 0x8484, 0x87AC: 0x9F96, 0x87AD: 0x942F, 0x87AE: 0x4930, 0x87AF: 0x8613,
    0x87B0: 0x5896, 0x87B1: 0x974A, 0x87B2: 0x9218, 0x87B3: 0x79D0, 0x87B4: 0x7A32,
    0x87B5: 0x6660, 0x87B6: 0x6A29, 0x87B7: 0x889D, 0x87B8: 0x744C, 0x87B9: 0x7BC5,
    0x87BA: 0x6782, 0x87BB: 0x7A2C, 0x87BC: 0x524F, 0x87BD: 0x9046, 0x87BE: 0x34E6,
    0x87BF: 0x73C4, 0x87C0: 0x25DB9, 0x87C1: 0x74C6, 0x87C2: 0x9FC7, 0x87C3: 0x57B3,
    0x87C4: 0x492F, 0x87C5: 0x544C, 0x87C6: 0x4131, 0x87C7: 0x2368E, 0x87C8: 0x5818,
    0x87C9: 0x7A72, 0x87CA: 0x27B65, 0x87CB: 0x8B8F, 0x87CC: 0x46AE, 0x87CD: 0x26E88,
    0x87CE: 0x4181, 0x87CF: 0x25D99, 0x87D0: 0x7BAE, 0x87D1: 0x224BC, 0x87D2: 0x9FC8,
    0x87D3: 0x224C1, 0x87D4: 0x224C9, 0x87D5: 0x224CC, 0x87D6: 0x9FC9, 0x87D7: 0x8504,
    0x87D8: 0x235BB, 0x87D9: 0x40B4, 0x87DA: 0x9FCA, 0x87DB: 0x44E1, 0x87DC: 0x2ADFF,
    0x87DD: 0x62C1, 0x87DE: 0x706E, 0x87DF: 0x9FCB,
}
COMPOSED = {0x8862: (0x00CA, 0x0304), 0x8864: (0x00CA, 0x030C),
            0x88A3: (0x00EA, 0x0304), 0x88A5: (0x00EA, 0x030C)}
COUNT_DECODE = 18470
COUNT_ENCODE = 18454


def build():
    raw = codec_decode("big5hkscs", range(FIRST_LEAD, 0xFF))
    decode = {}
    for code, chars in raw.items():
        if len(chars) == 1:
            decode[code] = chars[0]
        elif COMPOSED.get(code) == tuple(chars):
            decode[code] = PLACEHOLDER_MIN + code
        else:
            fail(f"{code:04X} reads as {chars}")
    if sum(1 for v in decode.values() if v >= PLACEHOLDER_MIN) != len(COMPOSED):
        fail("the codec no longer has the four two-character codes")

    encode = codec_encode("big5hkscs")
    for code, cp in HKSCS_2008.items():
        if code in decode or cp in encode:
            fail(f"the HKSCS-2008 pair {code:04X} U+{cp:04X} is already there")
        decode[code] = cp
        encode[cp] = code

    check(decode, encode, FIRST_LEAD, COUNT_DECODE, COUNT_ENCODE)
    return decode, encode


def compositions():
    return COMPOSED


def main():
    default = Path(__file__).resolve().parent.parent / "big5hkscs_tables.cpp"
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else default
    decode, encode = build()
    target.write_text(render("big5hkscs", Path(__file__).name, decode, encode, FIRST_LEAD, 0x300))


if __name__ == "__main__":
    main()
