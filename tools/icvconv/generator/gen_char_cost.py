#!/usr/bin/env python3
"""Writes ../generated/char_cost.cpp: how rare each character is in Chinese
text, in bits, for telling Chinese text from text read in the wrong code set.

Sources (Debian's manpages-zh): the Traditional Chinese manual pages in
/usr/share/man/zh_TW and the Simplified ones in /usr/share/man/zh_CN, both
UTF-8. The detection samples (make_detect_samples.py) come from message
catalogs and an input-method dictionary, never from these pages.

The cost of a character is -log2 of its share among the non-ASCII characters,
the two languages weighted equally, rounded, at least 1 and at most
UNSEEN_COST - 1; characters seen fewer than MIN_COUNT times are left out and
cost UNSEEN_COST.

The same pages give ../generated/big5_or_gbk.cpp: for every two-byte code
(lead 0x81..0xFE, trail 0x40..0xFE), how much more often it comes in
Traditional Chinese text encoded in CP950 than in Simplified Chinese text
encoded in GBK, as log2 of the ratio of the two shares (each count plus
one half), in quarters of a bit. Where a file is valid Big5, the sum over
its codes tells Big5 from GBK; the limit is the middle of those that
misjudge the fewest 20-character windows of the pages, true Big5 counting
three times.

Run: python3 gen_char_cost.py  (needs manpages-zh installed)
"""
import collections
import glob
import gzip
import math
import os
import sys

UNSEEN_COST = 20
MIN_COUNT = 1
WINDOW = 20
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "generated", "char_cost.cpp")


def pages(lang):
    for path in sorted(glob.glob(f"/usr/share/man/{lang}/man*/*.gz")):
        with gzip.open(path, "rb") as f:
            text = f.read().decode("utf-8", errors="ignore")
        # roff requests and comments carry no prose.
        yield "\n".join(l for l in text.split("\n") if not l.startswith((".", "'")))


def counts(lang):
    c = collections.Counter()
    for text in pages(lang):
        c.update(ch for ch in text if ord(ch) >= 0x80)
    return c


def windows(lang):
    for text in pages(lang):
        run = [ch for ch in text if ord(ch) >= 0x80]
        for i in range(0, len(run) - WINDOW, WINDOW * 7):
            yield "".join(run[i:i + WINDOW])


def code_counts(lang, code_set):
    c = collections.Counter()
    for text in pages(lang):
        data = text.encode(code_set, errors="ignore")
        i = 0
        while i < len(data):
            if data[i] >= 0x81 and i + 1 < len(data):
                c[(data[i], data[i + 1])] += 1
                i += 2
            else:
                i += 1
    return c


def codes_of(data):
    i = 0
    while i < len(data):
        if data[i] >= 0x81 and i + 1 < len(data):
            yield (data[i], data[i + 1])
            i += 2
        else:
            i += 1


def mean_cost(text, cost):
    chars = [ch for ch in text if ord(ch) >= 0x80]
    return sum(cost.get(ord(ch), UNSEEN_COST) for ch in chars) / len(chars) if chars else 0.0


def main():
    tw, cn = counts("zh_TW"), counts("zh_CN")
    if not tw or not cn:
        sys.exit("no zh_TW or zh_CN manual pages: apt-get install manpages-zh")
    ntw, ncn = sum(tw.values()), sum(cn.values())
    cost = {}
    for ch in set(tw) | set(cn):
        if tw[ch] + cn[ch] < MIN_COUNT:
            continue
        share = 0.5 * tw[ch] / ntw + 0.5 * cn[ch] / ncn
        cost[ord(ch)] = max(1, min(UNSEEN_COST - 1, round(-math.log2(share))))

    b5, gb = code_counts("zh_TW", "cp950"), code_counts("zh_CN", "gbk")
    nb5, ngb = sum(b5.values()), sum(gb.values())
    leads, trails = range(0x81, 0xFF), range(0x40, 0xFF)
    kinds = len(leads) * len(trails)
    llr = {}
    for lead in leads:
        for trail in trails:
            p_b5 = (b5[(lead, trail)] + 0.5) / (nb5 + 0.5 * kinds)
            p_gb = (gb[(lead, trail)] + 0.5) / (ngb + 0.5 * kinds)
            llr[(lead, trail)] = max(-127, min(127, round(4 * math.log2(p_b5 / p_gb))))

    def score(data):
        return sum(llr.get(code, 0) for code in codes_of(data))

    big5, gbk = [], []
    for w in windows("zh_TW"):
        big5.append(score(w.encode("cp950", errors="ignore")))
    for w in windows("zh_CN"):
        try:
            data = w.encode("gbk")
            data.decode("cp950")
        except UnicodeError:
            continue  # not valid Big5: validity alone decides
        gbk.append(score(data))
    errors = {limit: 3 * sum(c <= limit for c in big5) + sum(c > limit for c in gbk)
              for limit in range(-1000, 1001, 5)}
    fewest = min(errors.values())
    best = [limit for limit, e in errors.items() if e == fewest]
    limit = best[len(best) // 2]  # the middle of the best
    print(f"Big5 windows score {min(big5)} to {max(big5)}; GBK windows {min(gbk)} to {max(gbk)}")
    print(f"{len(cost)} characters; windows: {len(big5)} Big5, {len(gbk)} GBK valid as CP950; "
          f"limit {limit}: {sum(c <= limit for c in big5)} Big5 and {sum(c > limit for c in gbk)} GBK misjudged")
    with open(os.path.join(HERE, "..", "generated", "big5_or_gbk.cpp"), "w", encoding="ascii") as f:
        f.write("// Generated by tools/icvconv/generator/gen_char_cost.py from the zh_TW and\n"
                "// zh_CN manual pages of manpages-zh; do not edit.\n"
                '#include "tools/icvconv/generated/big5_or_gbk.h"\n\n'
                "namespace icvconv {\n\n"
                "const std::int8_t big5_or_gbk[big5_or_gbk_leads][big5_or_gbk_trails] = {\n")
        for lead in leads:
            row = [llr[(lead, t)] for t in trails]
            f.write(f"    {{  // 0x{lead:02X}\n")
            for i in range(0, len(row), 24):
                f.write("        " + " ".join(f"{v}," for v in row[i:i + 24]) + "\n")
            f.write("    },\n")
        f.write("};\n\n}  // namespace icvconv\n")
    with open(os.path.join(HERE, "..", "generated", "big5_or_gbk.h"), "w", encoding="ascii") as f:
        f.write("// Generated by tools/icvconv/generator/gen_char_cost.py; do not edit.\n"
                "// How much more often each two-byte code comes in Big5 text than in GBK\n"
                "// text: log2 of the ratio of its shares, in quarters of a bit.\n"
                "#pragma once\n\n#include <cstdint>\n\n"
                "namespace icvconv {\n\n"
                "inline constexpr unsigned big5_or_gbk_first_lead = 0x81;\n"
                "inline constexpr unsigned big5_or_gbk_first_trail = 0x40;\n"
                f"inline constexpr unsigned big5_or_gbk_leads = {len(leads)};\n"
                f"inline constexpr unsigned big5_or_gbk_trails = {len(trails)};\n"
                "// A sum over a file's codes at most this says GBK rather than Big5.\n"
                f"inline constexpr int big5_or_gbk_limit = {limit};\n\n"
                "extern const std::int8_t big5_or_gbk[big5_or_gbk_leads][big5_or_gbk_trails];\n\n"
                "}  // namespace icvconv\n")

    rows = sorted(cost.items())
    with open(OUT, "w", encoding="ascii") as f:
        f.write("// Generated by tools/icvconv/generator/gen_char_cost.py from the zh_TW and\n"
                "// zh_CN manual pages of manpages-zh; do not edit.\n"
                '#include "tools/icvconv/generated/char_cost.h"\n\n'
                "namespace icvconv {\n\n"
                f"const CharCost char_costs[char_cost_count] = {{\n")
        for i in range(0, len(rows), 6):
            f.write("   " + "".join(f" {{0x{cp:05X}, {c}}}," for cp, c in rows[i:i + 6]) + "\n")
        f.write("};\n\n}  // namespace icvconv\n")
    with open(os.path.join(HERE, "..", "generated", "char_cost.h"), "w", encoding="ascii") as f:
        f.write("// Generated by tools/icvconv/generator/gen_char_cost.py; do not edit.\n"
                "// How rare each character is in Chinese text: -log2 of its share, in bits.\n"
                "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n"
                "namespace icvconv {\n\n"
                "struct CharCost {\n    char32_t code;\n    std::uint8_t cost;\n};\n\n"
                f"inline constexpr std::size_t char_cost_count = {len(rows)};\n"
                f"inline constexpr unsigned unseen_char_cost = {UNSEEN_COST};\n"
"\n"
                "// Sorted by code.\n"
                "extern const CharCost char_costs[char_cost_count];\n\n"
                "}  // namespace icvconv\n")


if __name__ == "__main__":
    main()
