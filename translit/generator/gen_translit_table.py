#!/usr/bin/env python3
"""Writes translit/translit_table.cpp, the transliteration library's table.

Every record maps one character that has no Big5 code (no record in
encodings/big5_mapping_table.cpp, and not ASCII) to a short run of
characters that all have one: printable ASCII or characters with a
record in that table. A record of no characters drops its character.
The sources, in priority order (a character takes the first that
applies):

 1. Simplified Chinese ideographs. Every CJK Unified Ideograph of
    U+4E00..U+9FFF and of Extension A (U+3400..U+4DBF) without a Big5
    code is written one per line to a file and run through ICU's
    Simplified-to-Traditional transliterator,
        uconv -f utf-8 -t utf-8 -x Hans-Hant <file>
    (Debian package icu-devtools; the table in the tree was made with
    uconv v2.1, ICU 72.1). A line whose result differs from its input
    and consists of at most 11 characters that all have Big5 codes
    becomes a record, e.g. U+4EEC -> U+5011.
 2. Latin letters with diacritics: NFKD (Python's unicodedata) with the
    combining marks dropped, kept when the rest is ASCII (é -> e). Letters
    whose diacritic is part of the letter (stroke, hook, bar) take the base
    letter of their name ("LATIN SMALL LETTER D WITH STROKE" -> d), and a
    few letters of their own are spelled out (æ -> ae, ß -> ss, þ -> th).
 3. Punctuation and symbols: a hand-written list (€ -> EUR, „ -> ",
    ™ -> (TM), U+00A0 -> space, zero-width characters -> nothing), then
    every other character whose NFKC form differs from it and has Big5
    codes throughout, after its characters are themselves looked up in
    the records above (full-width forms, superscript digits, ﬁ -> fi,
    ½ -> 1/2 with the fraction slash read as "/", Å (angstrom) -> A).

The generated file names the ICU and Unicode versions it was made with.

Usage: gen_translit_table.py [output path]
Needs python3 and uconv; run it by hand when the table has to change.
The build only compiles the committed output.
"""
import re
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

HERE = Path(__file__).resolve().parent
BIG5_TABLE = HERE.parent.parent / "encodings" / "big5_mapping_table.cpp"
DEFAULT_OUTPUT = HERE.parent / "translit_table.cpp"

MAX_WORDS = 11  # the engine's result buffer
CJK_RANGES = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF)]

# Latin letters that neither NFKD nor their name reduce to ASCII.
LATIN_LETTERS = {
    0x00C6: "AE", 0x00E6: "ae", 0x0152: "OE", 0x0153: "oe",
    0x00DF: "ss", 0x1E9E: "SS",
    0x00DE: "TH", 0x00FE: "th", 0x00D0: "D", 0x00F0: "d",
    0x0131: "i", 0x0237: "j", 0x014A: "NG", 0x014B: "ng",
    0x0149: "'n",
}

PUNCTUATION = {
    0x00A0: " ",     # no-break space
    0x00A1: "!", 0x00BF: "?",
    0x00A6: "|",
    0x00A9: "(C)", 0x00AE: "(R)", 0x2122: "(TM)",
    0x00AB: "<<", 0x00BB: ">>", 0x2039: "<", 0x203A: ">",
    0x00AD: "",      # soft hyphen
    0x00B4: "'", 0x00B8: ",",
    0x00BC: "1/4", 0x00BD: "1/2", 0x00BE: "3/4",
    0x02BC: "'",     # modifier letter apostrophe
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2212: "-",
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'",
    0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"',
    0x2032: "'", 0x2033: '"',
    0x2044: "/", 0x2215: "/", 0x2217: "*", 0x2223: "|", 0x223C: "~",
    0x20AC: "EUR",
    # Invisible characters that only steer layout: dropped.
    0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "", 0xFEFF: "",
}

NAME_WITH_DIACRITIC = re.compile(r"^LATIN (SMALL|CAPITAL) LETTER ([A-Z]{1,2}) WITH ")


def big5_code_points(path):
    """The keys of unicode_big5_tab, the characters that have Big5 codes."""
    text = path.read_text()
    start = text.index("unicode_big5_tab[")
    body = text[start:text.index("};", start)]
    keys = {int(k, 16) for k, _ in re.findall(r"\{0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+)\}", body)}
    if len(keys) < 13000:
        sys.exit(f"only {len(keys)} records read from {path}")
    return keys


def uconv_version():
    out = subprocess.run(["uconv", "--version"], capture_output=True, text=True, check=True)
    return out.stdout.strip() or out.stderr.strip()


def simplified_to_traditional(code_points):
    """ICU's Hans-Hant result for each character, one per line."""
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt") as f:
        f.write("".join(chr(cp) + "\n" for cp in code_points))
        f.flush()
        out = subprocess.run(["uconv", "-f", "utf-8", "-t", "utf-8", "-x", "Hans-Hant", f.name],
                             capture_output=True, check=True).stdout.decode("utf-8")
    lines = out.split("\n")[:-1]
    if len(lines) != len(code_points):
        sys.exit(f"uconv gave {len(lines)} lines for {len(code_points)} characters")
    return dict(zip(code_points, lines))


def characters():
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        yield cp


def build(big5):
    def has_code(ch):
        return 0x20 <= ord(ch) <= 0x7E or ord(ch) in big5

    def acceptable(text):
        return len(text) <= MAX_WORDS and all(has_code(ch) for ch in text)

    lacking = [cp for cp in characters() if cp not in big5]
    records = {}  # code point -> (category, result)

    # 1. Simplified ideographs.
    cjk = [cp for cp in lacking if any(lo <= cp <= hi for lo, hi in CJK_RANGES)]
    for cp, result in simplified_to_traditional(cjk).items():
        if result and result != chr(cp) and acceptable(result):
            records[cp] = (1, result)

    # 2. Latin letters.
    for cp in lacking:
        if cp in records:
            continue
        ch = chr(cp)
        name = unicodedata.name(ch, "")
        if not unicodedata.category(ch).startswith("L") or "LATIN" not in name:
            continue
        result = LATIN_LETTERS.get(cp)
        if result is None:
            decomposed = unicodedata.normalize("NFKD", ch)
            base = "".join(c for c in decomposed if not unicodedata.combining(c))
            if base != decomposed and base and base.isascii() and base.isalpha():
                result = base
        if result is None:
            m = NAME_WITH_DIACRITIC.match(name)
            if m:
                result = m.group(2) if m.group(1) == "CAPITAL" else m.group(2).lower()
        if result is not None and acceptable(result):
            records[cp] = (2, result)

    # 3. Punctuation and symbols, then compatibility forms.
    for cp, result in PUNCTUATION.items():
        if cp not in big5 and cp not in records and acceptable(result):
            records[cp] = (3, result)
    direct = dict(records)
    for cp in lacking:
        if cp in records:
            continue
        ch = chr(cp)
        compat = unicodedata.normalize("NFKC", ch).replace("\u2044", "/")
        if not compat or compat == ch:
            continue
        parts = []
        for c in compat:
            if has_code(c):
                parts.append(c)
            elif ord(c) in direct:
                parts.append(direct[ord(c)][1])
            else:
                break
        else:
            result = "".join(parts)
            if acceptable(result):
                records[cp] = (3, result)
    return dict(sorted(records.items()))


def shown(cp):
    ch = chr(cp)
    return ch if unicodedata.category(ch)[0] in "LNPS" else ""


def render(records, versions):
    words, offsets = [], {}
    rows = []
    for cp, (category, result) in records.items():
        seq = tuple(ord(c) for c in result)
        if seq not in offsets:
            offsets[seq] = len(words)
            words.extend(seq)
        glyph = shown(cp)
        rows.append(f"    {{0x{cp:04X}, {offsets[seq] if seq else 0}, {len(seq)}}},"
                    f"  // {category}: U+{cp:04X} {glyph}".rstrip() + f" -> {result!r}")
    if len(words) > 0xFFFF:
        sys.exit(f"{len(words)} result words overflow the 16-bit offsets")
    counts = {c: sum(1 for k, _ in records.values() if k == c) for c in (1, 2, 3)}
    out = [
        "// Generated by translit/generator/gen_translit_table.py; do not edit.",
        f"// {versions}.",
        "// Records ascending by code point: (character, first result word, word count);",
        "// category 1 Simplified ideographs ({}), 2 Latin letters ({}), 3 punctuation,".format(
            counts[1], counts[2]),
        f"// symbols and compatibility forms ({counts[3]}).",
        '#include "translit/translit_table.h"',
        "",
        "namespace cjkv_translit {",
        "namespace {",
        "",
        "constexpr unsigned RESULT_WORDS[] = {",
    ]
    per_line = 8
    for i in range(0, len(words), per_line):
        out.append("    " + " ".join(f"0x{w:04X}," for w in words[i:i + per_line]))
    out += [
        "};",
        "",
        "constexpr translit_record RECORDS[] = {",
        *rows,
        "};",
        "",
        "static_assert(table_is_well_formed(RECORDS, RESULT_WORDS));",
        "",
        "} // namespace",
        "",
        "extern const translit_table TABLE = {RECORDS, std::size(RECORDS), RESULT_WORDS,",
        "                                     std::size(RESULT_WORDS)};",
        "",
        "} // namespace cjkv_translit",
        "",
    ]
    return "\n".join(out), counts


def main():
    target = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    records = build(big5_code_points(BIG5_TABLE))
    versions = (f"Simplified ideographs by {uconv_version()} (Hans-Hant); "
                f"Unicode data {unicodedata.unidata_version}")
    text, counts = render(records, versions)
    target.write_text(text, encoding="utf-8")
    print(f"{len(records)} records: " + ", ".join(f"category {c}: {n}" for c, n in counts.items()))


if __name__ == "__main__":
    main()
