#!/usr/bin/env python3
"""The icv codecs against Python's own big5, cp950 and big5hkscs codecs, in
one run: a 12-character string and 1 MB of dense Chinese and of manual
pages, encoded and decoded. Prints the best time of each and our speed as a
multiple of the peer's (above 1: faster than the peer).

    PYTHONPATH=<where icv_codecs is installed> python3 bench/python_codecs.py
"""

import argparse
import gzip
import pathlib
import timeit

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


def best(fn, number, repeat):
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--testdata", default=str(here.parent / "testdata" / "bench"))
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    inputs = [("12 chars", SHORT, 20000), ("1 MB cjk", corpus(args.testdata, "tw-cjk"), 3),
              ("1 MB man", corpus(args.testdata, "tw-man"), 5)]
    print("%-9s %-15s %-6s %12s %12s %7s" % ("input", "codec", "", "ours", "peer", "ratio"))
    for label, text, number in inputs:
        for ours, peer in PAIRS:
            # Both decode what the peer writes; characters either lacks become "?".
            data = text.encode(peer, "replace")
            cases = (("encode", lambda c: text.encode(c, "replace")),
                     ("decode", lambda c: data.decode(c, "replace")))
            for what, run in cases:
                t_ours = best(lambda: run(ours), number, args.repeat)
                t_peer = best(lambda: run(peer), number, args.repeat)
                unit, scale = ("us", 1e6) if t_peer < 1e-3 else ("ms", 1e3)
                print("%-9s %-15s %-6s %9.3f %s %9.3f %s %6.2fx" % (
                    label, ours, what, t_ours * scale, unit, t_peer * scale, unit,
                    t_peer / t_ours))


if __name__ == "__main__":
    main()
