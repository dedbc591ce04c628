#!/usr/bin/env python3
"""How far icvconv --to-traditional is from OpenCC s2tw applied throughout,
both written in Big5 and read back: the share of characters that differ,
over all lines and over the lines that are Simplified throughout (OpenCC's
t2s changes nothing in them).

    bench/to_traditional_agreement.py build/release/bin/icvconv FILE...

Needs the opencc command (Debian: opencc). The samples of
bench/make_simplified_sample.py serve as FILEs.
"""
import difflib
import subprocess
import sys


def run(cmd, data):
    return subprocess.run(cmd, input=data, capture_output=True, check=True).stdout


def differing(x, y):
    if len(x) == len(y):
        return sum(1 for c, d in zip(x, y) if c != d)
    sm = difflib.SequenceMatcher(None, x, y, autojunk=False)
    return sum(max(i2 - i1, j2 - j1) for op, i1, i2, j1, j2 in sm.get_opcodes() if op != "equal")


def main():
    icv = sys.argv[1]
    back = lambda big5: run([icv, "-f", "BIG5", "-t", "UTF-8"], big5)
    for path in sys.argv[2:]:
        data = open(path, "rb").read()
        ours = back(run([icv, "-s", "--to-traditional", "-t", "BIG5"], data)).decode().split("\n")
        theirs = back(run([icv, "-s", "-t", "BIG5"], run(["opencc", "-c", "s2tw"], data))).decode().split("\n")
        lines = data.decode().split("\n")
        t2s = run(["opencc", "-c", "t2s"], data).decode().split("\n")
        assert len(ours) == len(theirs) == len(lines) == len(t2s)
        stats = {"all": [0, 0], "simplified": [0, 0]}
        for line, plain, x, y in zip(lines, t2s, ours, theirs):
            cjk = sum(1 for c in y if ord(c) >= 0x3400)
            n = differing(x, y) if x != y else 0
            for kind in ("all", "simplified") if line == plain else ("all",):
                stats[kind][0] += cjk
                stats[kind][1] += n
        for kind, (cjk, n) in stats.items():
            print(f"{path} ({kind} lines): {cjk} CJK characters, {n} differ, {100 * n / max(cjk, 1):.3f}%")


if __name__ == "__main__":
    main()
