#!/usr/bin/env python3
"""Writes translit/generated/translit_table.cpp, the transliteration library's table.

Every record maps one character that has no Big5 code (no record in
encodings/generated/big5_tables.cpp, and not ASCII) to a short run of
characters that all have one: printable ASCII or characters with a
record in that table. A record of no characters drops its character.
The sources, in priority order (a character takes the first that
applies); the number is the group's category in the generated file:

 7. Best fits of the variants, before everything else: a character that
    a peer converter (the C library's iconv, ICU, Python's codecs) writes
    in Big5, CP950 or Big5-HKSCS where our table of that encoding has no
    code. The record names the character that our table writes as the
    peer's code, so that transliteration writes what the peer writes:
    U+00A2 -> U+FFE0 (CP950 A246), U+FF5E -> U+223C (Big5 A1E3). Such a
    character may have a Big5 code (U+00A2 has one; CP950 lacks it): the
    record serves the encodings that lack it. The list (BEST_FITS) was
    read off the peers with encodings/generator/crosscheck_big5_variants.py
    and is checked here against the committed tables of every encoding.

 1. Simplified Chinese ideographs. Every CJK Unified Ideograph (the
    main block and Extensions A to G) without a Big5 code is written one
    per line to a file and run through ICU's Simplified-to-Traditional
    transliterator,
        uconv -f utf-8 -t utf-8 -x Hans-Hant <file>
    (Debian package icu-devtools; the table in the tree was made with
    uconv v2.1, ICU 72.1). A line whose result differs from its input
    and consists of at most 11 characters that all have Big5 codes
    becomes a record, e.g. U+4EEC -> U+5011.
 4. Ideograph variants, for the ideographs that source 1 leaves without
    a Big5 answer: Unicode's Unihan variant data as Debian ships it,
    /usr/share/unicode/Unihan_Variants.txt.bz2 (package unicode-data).
    The candidates, in this order, and the first with a Big5 code wins:
    the character's kTraditionalVariant values; then, for ICU's
    Traditional form, those values and the character itself, their
    kZVariant values and their kSemanticVariant values (most attesting
    dictionaries first). A semantic variant is used only when
    semantic_variants_review.txt in this folder accepts the pair: a
    semantic variant shares a meaning, not every meaning (U+5EFC 廼 is
    not U+4E43 乃), so each pair was read by hand. Pairs it does not list
    are left out and counted on the generator's output. E.g. U+542F 启
    -> U+555F 啟 (kTraditionalVariant), U+8846 衆 -> U+773E 眾
    (kSemanticVariant, accepted).
 2. Latin letters with diacritics: NFKD (Python's unicodedata) with the
    combining marks dropped, kept when the rest is ASCII (é -> e). Letters
    whose diacritic is part of the letter (stroke, hook, bar) take the base
    letter of their name ("LATIN SMALL LETTER D WITH STROKE" -> d), and a
    few letters of their own are spelled out (æ -> ae, ß -> ss, þ -> th).
 3. Punctuation and symbols: a hand-written list (€ -> EUR, „ -> ",
    ™ -> (TM), U+00A0 -> space, zero-width characters and variation
    selectors -> nothing), then every other character whose NFKC form
    differs from it and has Big5 codes throughout, after its characters
    are themselves looked up in the records above and in source 5 (full-
    width forms, superscript digits, ﬁ -> fi, ½ -> 1/2 with the fraction
    slash read as "/", Å (angstrom) -> A, ･ -> ·).
 5. Near forms: a hand-written list of punctuation, arrows and
    mathematical signs that Big5 lacks, each with the Big5 character (or
    ASCII spelling) that a reader takes for it: U+2027 ‧ -> U+2022 •
    (other converters read Big5 A145 as U+2027, so text that went
    through them holds it), U+30FB ・ -> U+00B7 ·, ≤ -> ≦, ⇒ -> =>,
    ⟶ -> →, ∑ -> Σ. Each entry lists candidates; the first that Big5 can
    hold is taken. Box-drawing characters with heavy or double lines take
    the light one of the same shape (by Unicode name) where Big5 has it.
 6. Pictographs and emoji: a hand-written list of the ones with a text
    form that readers agree on (✓ -> v, ❤ -> <3, ☺ -> :)). Others get no
    record, and the module writes "?".

The generated file names the ICU, Unihan and Unicode versions it was made with.

Usage: gen_translit_table.py [output path]
Needs python3, uconv and unicode-data; run it by hand when the table has to change.
The build only compiles the committed output.
"""
import bz2
import re
import subprocess
import sys
import tempfile
import unicodedata
from pathlib import Path

HERE = Path(__file__).resolve().parent
ENCODING_TABLES = HERE.parent.parent / "encodings" / "generated"
BIG5_TABLE = ENCODING_TABLES / "big5_tables.cpp"
VARIANT_TABLES = {
    "CP950": (ENCODING_TABLES / "cp950_tables.cpp", "unicode_cp950_tab["),
    "BIG5-HKSCS": (ENCODING_TABLES / "big5hkscs_tables.cpp",
                   "unicode_big5hkscs_tab["),
}

# Character -> (best fit, the code that peers write for the character and
# that our table writes for the best fit, the encodings where they do).
BEST_FITS = {
    # CP950 reads A246, A247, A244 as the full-width signs and A145 as
    # U+2027; Python's cp950 writes the plain ones there.
    0x00A2: (0xFFE0, 0xA246, "CP950"), 0x00A3: (0xFFE1, 0xA247, "CP950"),
    0x00A5: (0xFFE5, 0xA244, "CP950"), 0x2022: (0x2027, 0xA145, "CP950"),
    0x203E: (0x00AF, 0xA1C2, "CP950"), 0x223C: (0xFF5E, 0xA1E3, "CP950"),
    0x2609: (0x2299, 0xA1F3, "CP950"), 0x2641: (0x2295, 0xA1F2, "CP950"),
    0xFF64: (0xFE51, 0xA14E, "CP950"),
    # The other way round for Big5 and Big5-HKSCS: the C library and ICU
    # write the Windows characters at the Big5 codes.
    0x00AF: (0x203E, 0xA1C2, "BIG5 BIG5-HKSCS"), 0x2027: (0x2022, 0xA145, "BIG5 BIG5-HKSCS"),
    0x2215: (0xFF0F, 0xA241, "BIG5 BIG5-HKSCS"), 0x2295: (0x2641, 0xA1F2, "BIG5 BIG5-HKSCS"),
    0x2299: (0x2609, 0xA1F3, "BIG5 BIG5-HKSCS"), 0xFE51: (0xFF64, 0xA14E, "BIG5 BIG5-HKSCS"),
    0xFE68: (0xFF3C, 0xA242, "BIG5 BIG5-HKSCS"), 0xFF5E: (0x223C, 0xA1E3, "BIG5 BIG5-HKSCS"),
    0xFFE0: (0x00A2, 0xA246, "BIG5 BIG5-HKSCS"), 0xFFE1: (0x00A3, 0xA247, "BIG5 BIG5-HKSCS"),
    0xFFE5: (0x00A5, 0xA244, "BIG5 BIG5-HKSCS"),
}
DEFAULT_OUTPUT = HERE.parent / "generated" / "translit_table.cpp"
UNIHAN_VARIANTS = Path("/usr/share/unicode/Unihan_Variants.txt.bz2")
REVIEW = HERE / "semantic_variants_review.txt"

MAX_WORDS = 11  # the engine's result buffer
CJK_RANGES = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0x20000, 0x2A6DF), (0x2A700, 0x2EBEF),
              (0x30000, 0x3134F)]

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
    0x200E: "", 0x200F: "", 0x2061: "", 0x2062: "", 0x2063: "", 0x2064: "",
    # Variation selectors (U+FE0F follows many emoji) and emoji skin tones.
    **{cp: "" for cp in range(0xFE00, 0xFE10)},
    **{cp: "" for cp in range(0xE0100, 0xE01F0)},
    **{cp: "" for cp in range(0x1F3FB, 0x1F400)},
}

# Characters Big5 lacks, with what a reader takes for them: candidates in
# order, the first that Big5 can hold wins.
NEAR_FORMS = {
    # Dots: Big5 A145 is U+2022 here, U+2027 in other converters' tables.
    0x2027: ["\u2022"], 0x30FB: ["\u00B7"], 0x2219: ["\u2022"], 0x22C5: ["\u00B7"],
    0x2043: ["-"], 0x2023: [">"], 0x25E6: ["\u25CB"], 0x25AA: ["\u25A0"], 0x25AB: ["\u25A1"],
    0x25EF: ["\u25CB"], 0x22EF: ["\u2026"], 0x2237: [":"], 0x2236: [":"],
    # Brackets and marks of CJK text.
    0x301C: ["\u223C", "~"], 0x301F: ["\u301E"], 0x3016: ["\u3010"], 0x3017: ["\u3011"],
    0x3018: ["\u3014"], 0x3019: ["\u3015"], 0x301A: ["\u3010"], 0x301B: ["\u3011"],
    0x27E8: ["\u3008", "<"], 0x27E9: ["\u3009", ">"], 0x2985: ["\uFF08"], 0x2986: ["\uFF09"],
    0xFF5F: ["\uFF08"], 0xFF60: ["\uFF09"], 0x2016: ["\u2225"], 0x00A6: ["|"],
    0x02B9: ["'"], 0x02BA: ['"'], 0x02DA: ["\u00B0"], 0x02DC: ["~"], 0x00A8: ['"'],
    0x00AF: ["\u02C9", "-"],
    # Arrows.
    0x2194: ["<->"], 0x2195: ["\u2191\u2193"], 0x21D0: ["<="], 0x21D2: ["=>"], 0x21D4: ["<=>"],
    0x21D1: ["\u2191"], 0x21D3: ["\u2193"], 0x21A6: ["|->"],
    0x27F5: ["\u2190"], 0x27F6: ["\u2192"], 0x27F7: ["<->"], 0x27F8: ["<="], 0x27F9: ["=>"],
    0x27FA: ["<=>"], 0x2794: ["\u2192"], 0x279C: ["\u2192"], 0x279D: ["\u2192"],
    0x279E: ["\u2192"], 0x27A1: ["\u2192"], 0x2B05: ["\u2190"], 0x2B06: ["\u2191"],
    0x2B07: ["\u2193"], 0x21E6: ["\u2190"], 0x21E8: ["\u2192"], 0x21E7: ["\u2191"],
    0x21E9: ["\u2193"], 0x25B6: [">"], 0x25BA: [">"], 0x25B8: [">"], 0x25C0: ["<"],
    0x25C4: ["<"], 0x25C2: ["<"],
    # Mathematical signs.
    0x2264: ["\u2266"], 0x2265: ["\u2267"], 0x2A7D: ["\u2266"], 0x2A7E: ["\u2267"],
    0x2248: ["\u2252"], 0x2243: ["\u2252"], 0x2245: ["\u2252"], 0x224C: ["\u2252"],
    0x223D: ["\u223C"], 0x226A: ["<<"], 0x226B: [">>"], 0x2211: ["\u03A3"], 0x220F: ["\u03A0"],
    0x2206: ["\u0394"], 0x2213: ["-+"], 0x2216: ["\\"], 0x00AC: ["\uFFE2", "~"],
    0x2030: ["o/oo"], 0x2295: ["(+)"], 0x2297: ["(x)"], 0x2299: ["\u2609"],
    0x2207: ["\u25BD"], 0xFFE3: ["\u203E"], 0x309C: ["\u00B0"],
}

# Pictographs with a text form that readers agree on; the rest stays "?".
PICTOGRAPHS = {
    0x2713: "v", 0x2714: "v", 0x2705: "v", 0x2611: "[v]",
    0x2717: "x", 0x2718: "x", 0x274C: "x", 0x2715: "\u00D7", 0x2716: "\u00D7", 0x2612: "[x]",
    0x2610: "[ ]",
    0x2764: "<3", 0x2665: "<3", 0x2661: "<3",
    0x263A: ":)", 0x263B: ":)", 0x2639: ":(",
    0x1F600: ":D", 0x1F603: ":D", 0x1F604: ":D", 0x1F601: ":D", 0x1F606: "XD",
    0x1F642: ":)", 0x1F60A: ":)", 0x1F609: ";)", 0x1F61B: ":P", 0x1F61C: ";P",
    0x1F641: ":(", 0x1F61E: ":(", 0x1F622: ":'(", 0x1F62D: ":'(", 0x1F62E: ":O",
    0x1F610: ":|", 0x1F615: ":/", 0x1F618: ":*",
    0x1F44D: "+1", 0x1F44E: "-1",
    0x2B50: "\u2605", 0x2B55: "\u25CB", 0x2757: "!",
}


NAME_WITH_DIACRITIC = re.compile(r"^LATIN (SMALL|CAPITAL) LETTER ([A-Z]{1,2}) WITH ")


def written_codes(path, table):
    """Code point -> code of a committed Unicode-to-code table."""
    text = path.read_text()
    start = text.index(table)
    body = text[start:text.index("};", start)]
    pairs = {int(k, 16): int(v, 16)
             for k, v in re.findall(r"\{0x([0-9A-Fa-f]+), 0x([0-9A-Fa-f]+)\}", body)}
    if len(pairs) < 13000:
        sys.exit(f"only {len(pairs)} records read from {path}")
    return pairs


def big5_code_points(path):
    """The keys of unicode_big5_tab, the characters that have Big5 codes."""
    return set(written_codes(path, "unicode_big5_tab["))


def best_fits(tables):
    """The records of BEST_FITS, each checked against the encodings' tables:
    in every encoding named, the character has no code and its best fit
    writes the peer's code; in every other, the character has a code."""
    records = {}
    for cp, (fit, code, names) in BEST_FITS.items():
        named = names.split()
        for name, table in tables.items():
            if name in named:
                if cp in table or table.get(fit) != code:
                    sys.exit(f"{name}: U+{cp:04X} is no longer written as U+{fit:04X} {code:04X}")
            elif cp not in table:
                sys.exit(f"{name} lacks U+{cp:04X} too: name it in BEST_FITS")
        records[cp] = (7, chr(fit), "best fit of " + "/".join(named))
    return records


def unihan_variants(path):
    """field -> {code point: [(variant, number of attesting sources), ...]}."""
    if not path.exists():
        sys.exit(f"{path} is missing: apt-get install unicode-data")
    variants, version = {}, "unknown"
    with bz2.open(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                m = re.match(r"#\s*Unicode version:\s*(.*)$", line)
                if m:
                    version = m.group(1).strip()
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            cp, field, values = fields
            entries = []
            for value in values.split():
                code, _, sources = value.partition("<")
                entries.append((int(code[2:], 16), len(sources.split(",")) if sources else 0))
            variants.setdefault(field, {})[int(cp[2:], 16)] = entries
    return variants, version


def read_review(path):
    """(character, variant) -> True (accepted) or False, from the review list."""
    verdicts = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.match(r"^([+-])\s+U\+([0-9A-F]{4,6})\s+\S+\s+U\+([0-9A-F]{4,6})(\s|$)", line)
        if not m:
            sys.exit(f"{path}:{number}: not a review line: {line!r}")
        key = (int(m.group(2), 16), int(m.group(3), 16))
        if key in verdicts:
            sys.exit(f"{path}:{number}: pair reviewed twice")
        verdicts[key] = m.group(1) == "+"
    return verdicts


def variant_candidates(cp, icu_result, variants):
    """Unihan variants of an ideograph, in the order they are tried:
    (field, character the variant belongs to, variant)."""
    traditional = [v for v, _ in variants.get("kTraditionalVariant", {}).get(cp, [])]
    for v in traditional:
        yield "kTraditionalVariant", cp, v
    forms = []
    if len(icu_result) == 1 and icu_result != chr(cp):
        forms.append(ord(icu_result))
    for f in traditional + [cp]:
        if f not in forms:
            forms.append(f)
    for form in forms:
        for v, _ in variants.get("kZVariant", {}).get(form, []):
            yield "kZVariant", form, v
    for form in forms:
        semantic = variants.get("kSemanticVariant", {}).get(form, [])
        for v, _ in sorted(semantic, key=lambda e: -e[1]):
            yield "kSemanticVariant", form, v


def unicodedata_package_version():
    out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "unicode-data"],
                         capture_output=True, text=True)
    return f"unicode-data {out.stdout.strip()}" if out.returncode == 0 else "unicode-data"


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


def build(big5, tables, variants, review, unreviewed):
    def has_code(ch):
        return 0x20 <= ord(ch) <= 0x7E or ord(ch) in big5

    def acceptable(text):
        return len(text) <= MAX_WORDS and all(has_code(ch) for ch in text)

    lacking = [cp for cp in characters() if cp not in big5]
    records = best_fits(tables)  # code point -> (category, result[, source])

    # 1. Simplified ideographs.
    cjk = [cp for cp in lacking if any(lo <= cp <= hi for lo, hi in CJK_RANGES)]
    icu = simplified_to_traditional(cjk)
    for cp, result in icu.items():
        if result and result != chr(cp) and acceptable(result):
            records[cp] = (1, result)

    # 4. Ideograph variants where ICU gave no Big5 answer.
    for cp in cjk:
        if cp in records:
            continue
        for field, form, v in variant_candidates(cp, icu[cp], variants):
            if not has_code(chr(v)):
                continue
            if field == "kSemanticVariant":
                verdict = review.get((form, v))
                if verdict is None:
                    unreviewed.add((cp, form, v))
                if not verdict:
                    continue
            records[cp] = (4, chr(v), field)
            break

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

    # 3. Punctuation and symbols; 5. near forms; 6. pictographs; then
    # compatibility forms (3), which may build on all of them.
    for cp, result in PUNCTUATION.items():
        if cp not in big5 and cp not in records and acceptable(result):
            records[cp] = (3, result)
    for cp, candidates in NEAR_FORMS.items():
        if cp in big5:
            sys.exit(f"U+{cp:04X} has a Big5 code: drop it from NEAR_FORMS")
        result = next((c for c in candidates if acceptable(c)), None)
        if result is None:
            sys.exit(f"no candidate for U+{cp:04X} has Big5 codes")
        records.setdefault(cp, (5, result))
    # Box drawing: a heavy or double line as the light one, where Big5 has it.
    for cp in range(0x2500, 0x2580):
        name = unicodedata.name(chr(cp), "")
        light = re.sub(r"\b(HEAVY|DOUBLE)\b", "LIGHT", name)
        if cp in big5 or cp in records or light == name:
            continue
        try:
            result = unicodedata.lookup(light)
        except KeyError:
            continue
        if acceptable(result):
            records[cp] = (5, result)
    for cp, result in PICTOGRAPHS.items():
        if cp in big5 or not acceptable(result):
            sys.exit(f"U+{cp:04X}: pictograph with a Big5 code or an unusable text form")
        records.setdefault(cp, (6, result))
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


CATEGORY_NAMES = {
    1: "Simplified ideographs (ICU Hans-Hant)",
    2: "Latin letters (Unicode decompositions and names)",
    3: "punctuation, symbols and compatibility forms (hand list and NFKC)",
    4: "ideograph variants (Unihan kTraditionalVariant, kZVariant, reviewed kSemanticVariant)",
    5: "near forms of punctuation, arrows and mathematical signs (hand list)",
    6: "text forms of pictographs (hand list)",
    7: "best fits of the variants: what peers write where a variant lacks the character",
}


def shown(cp):
    ch = chr(cp)
    return ch if unicodedata.category(ch)[0] in "LNPS" else ""


def render(records, versions):
    words, offsets = [], {}
    rows = []
    for cp, (category, result, *source) in records.items():
        seq = tuple(ord(c) for c in result)
        if seq not in offsets:
            offsets[seq] = len(words)
            words.extend(seq)
        glyph = shown(cp)
        rows.append(f"    {{0x{cp:04X}, {offsets[seq] if seq else 0}, {len(seq)}}},"
                    f"  // {category}: U+{cp:04X} {glyph}".rstrip() + f" -> {result!r}"
                    + (f" ({source[0]})" if source else ""))
    if len(words) > 0xFFFF:
        sys.exit(f"{len(words)} result words overflow the 16-bit offsets")
    counts = {c: sum(1 for r in records.values() if r[0] == c) for c in CATEGORY_NAMES}
    out = [
        "// Generated by translit/generator/gen_translit_table.py; do not edit.",
        *(f"// {v}." for v in versions),
        "// Records ascending by code point: (character, first result word, word count),",
        "// by category:",
        *(f"//  {c} {name}: {counts[c]}" for c, name in CATEGORY_NAMES.items()),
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
    variants, unihan_date = unihan_variants(UNIHAN_VARIANTS)
    unreviewed = set()
    big5 = written_codes(BIG5_TABLE, "unicode_big5_tab[")
    tables = {"BIG5": big5, **{name: written_codes(path, table)
                               for name, (path, table) in VARIANT_TABLES.items()}}
    records = build(set(big5), tables, variants, read_review(REVIEW), unreviewed)
    versions = [f"Simplified ideographs by {uconv_version()} (Hans-Hant)",
                f"Ideograph variants from Unihan {unihan_date}"
                f" ({unicodedata_package_version()})",
                f"Unicode data {unicodedata.unidata_version} (Python's unicodedata)"]
    text, counts = render(records, versions)
    target.write_text(text, encoding="utf-8")
    print(f"{len(records)} records: " + ", ".join(f"category {c}: {n}" for c, n in counts.items()))
    if unreviewed:
        print(f"{len(unreviewed)} semantic variants not in {REVIEW.name}, left out:")
        for cp, form, v in sorted(unreviewed):
            print(f"  U+{cp:04X} {chr(cp)}: U+{form:04X} {chr(form)} U+{v:04X} {chr(v)}")


if __name__ == "__main__":
    main()
