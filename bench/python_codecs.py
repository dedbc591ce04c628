#!/usr/bin/env python3
"""The icv codecs against Python's own big5, cp950 and big5hkscs codecs, in
one run: a 12-character string and 1 MB of dense Chinese and of manual
pages, encoded with str.encode and decoded with bytes.decode. The runs of
all codecs are interleaved in random order and the best of each kept, so
that on a busy machine every ratio compares runs of the same moments.
Prints each best time and our speed as a multiple of the peer's (above 1:
faster than the peer).

    PYTHONPATH=<where icv_codecs is installed> python3 bench/python_codecs.py
"""

import argparse
import gzip
import pathlib
import random
import time

import icv_codecs  # noqa: F401  (registers the icv-* codecs)

PAIRS = (("icv-big5", "big5"), ("icv-cp950", "cp950"), ("icv-big5-hkscs", "big5hkscs"))
SHORT = "中文字串測試abcdef"
MB = 1_000_000


def corpus(directory, name):
    """The first 1 MB (of UTF-8) of a corpus, cut at a line end."""
    path = pathlib.Path(directory) / (name + ".txt.gz")
    text = gzip.decompress(path.read_bytes()).decode("utf-8")
    data = text.encode("utf-8")[:MB]
    return data[:data.rindex(b"\n") + 1].decode("utf-8")


def timed(fn, number):
    start = time.perf_counter()
    for _ in range(number):
        fn()
    return (time.perf_counter() - start) / number


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--testdata", default=str(here.parent / "testdata" / "bench"))
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()
    inputs = [("12 chars", SHORT, 20000), ("1 MB cjk", corpus(args.testdata, "tw-cjk"), 3),
              ("1 MB man", corpus(args.testdata, "tw-man"), 3)]
    cases = []
    for label, text, number in inputs:
        for pair in PAIRS:
            # Both decode what the peer writes; characters either lacks become "?".
            data = text.encode(pair[1], "replace")
            for codec in pair:
                cases.append(((label, codec, "encode"), number,
                              lambda c=codec, t=text: t.encode(c, "replace")))
                cases.append(((label, codec, "decode"), number,
                              lambda c=codec, d=data: d.decode(c, "replace")))
    best = {}
    for _ in range(args.repeat):
        random.shuffle(cases)
        for key, number, fn in cases:
            best[key] = min(best.get(key, float("inf")), timed(fn, number))
    print("%-9s %-15s %-6s %12s %12s %7s" % ("input", "codec", "", "ours", "peer", "ratio"))
    for label, _, _ in inputs:
        for ours, peer in PAIRS:
            for what in ("encode", "decode"):
                t_ours, t_peer = best[(label, ours, what)], best[(label, peer, what)]
                unit, scale = ("us", 1e6) if label == "12 chars" else ("ms", 1e3)
                print("%-9s %-15s %-6s %9.3f %s %9.3f %s %6.2fx" % (
                    label, ours, what, t_ours * scale, unit, t_peer * scale, unit,
                    t_peer / t_ours))


if __name__ == "__main__":
    main()
