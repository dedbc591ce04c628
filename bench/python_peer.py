#!/usr/bin/env python3
"""Python's codecs as a peer of icv_bench, on the inputs it dumped.

Usage: python_peer.py DIR [--json FILE]

DIR holds what `icv_bench --dump-inputs=DIR` wrote: inputs.tsv, NAME.txt
and the module's output NAME.module.big5. Times
text.encode('big5', errors='replace') (best of 5) and, for a figure that
starts from UTF-8 bytes as the other peers do, decode plus encode. Rates
are of the UTF-8 input: MB = 10^6 bytes.
"""
import json
import os
import sys
import time

# Our own codec package as a peer of Python's big5: the package from the
# source tree over the release build's libicv, unless told otherwise.
_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
os.environ.setdefault("ICV_LIBRARY", os.path.join(_ROOT, "build/release/lib/libicv.so.1"))
sys.path.insert(0, os.path.join(_ROOT, "python"))
try:
    import icv_codecs  # noqa: F401  (registers "icv-big5")
    HAVE_ICV_CODEC = True
except ImportError:
    HAVE_ICV_CODEC = False

REPEATS = 5
MIN_SECONDS = 0.2  # per timing: short runs are repeated until they last this long


def best_rate(fn, nbytes):
    best = float("inf")
    for _ in range(REPEATS):
        loops = 0
        start = time.perf_counter()
        while True:
            fn()
            loops += 1
            elapsed = time.perf_counter() - start
            if elapsed >= MIN_SECONDS:
                break
        best = min(best, elapsed / loops)
    return nbytes / best / 1e6, best


def module_pieces(big5):
    """Splits Big5 output into characters: a lead byte of 0x80 or above takes a trail."""
    i = 0
    while i < len(big5):
        n = 2 if big5[i] >= 0x80 else 1
        yield big5[i:i + n]
        i += n


def compare_with_module(text, ours, module):
    """Characters whose Python encoding differs from the module's, and examples."""
    if ours == module:
        return 0, []
    differing = 0
    examples = {}
    pieces = module_pieces(module)
    for ch in text:
        mine = ch.encode("big5", errors="replace")
        theirs = next(pieces, b"")
        if mine != theirs:
            differing += 1
            key = "U+%04X %s/%s" % (ord(ch), theirs.hex().upper() or "-", mine.hex().upper())
            examples[key] = examples.get(key, 0) + 1
    shown = ["%s x%d" % kv for kv in list(examples.items())[:6]]
    return differing, shown


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    directory = argv[1]
    json_out = argv[argv.index("--json") + 1] if "--json" in argv else None
    results = []
    print("Python %s codecs, big5 with errors='replace' (rates of the UTF-8 input, MB = 10^6 B)"
          % sys.version.split()[0])
    print("%-6s %12s %14s %13s %14s  %s" % ("input", "encode MB/s", "dec+enc MB/s", "Mchars/s",
                                             "icv-big5 MB/s", "output vs module"))
    with open(directory + "/inputs.tsv", encoding="utf-8") as manifest:
        for line in manifest:
            name, skip, chars, _description = line.rstrip("\n").split("\t", 3)
            data = open("%s/%s.txt" % (directory, name), "rb").read()
            errors = "ignore" if skip == "1" else "strict"  # the module's ILLEGAL_SKIP
            text = data.decode("utf-8", errors=errors)
            encode_rate, encode_time = best_rate(lambda: text.encode("big5", errors="replace"), len(data))
            both_rate, _ = best_rate(
                lambda: data.decode("utf-8", errors=errors).encode("big5", errors="replace"), len(data))
            module = open("%s/%s.module.big5" % (directory, name), "rb").read()
            icv_rate = float("nan")
            if HAVE_ICV_CODEC:
                icv_rate, _ = best_rate(lambda: text.encode("icv-big5", errors="replace"), len(data))
            differing, examples = compare_with_module(text, text.encode("big5", errors="replace"), module)
            verdict = "identical" if differing == 0 else (
                "%d characters differ (module/python): %s" % (differing, "  ".join(examples)))
            print("%-6s %12.1f %14.1f %13.1f %14.1f  %s"
                  % (name, encode_rate, both_rate, int(chars) / encode_time / 1e6, icv_rate, verdict))
            results.append({"input": name, "encode_MBps": encode_rate, "decode_encode_MBps": both_rate,
                            "icv_codec_encode_MBps": icv_rate, "differing_characters": differing})
    if json_out:
        with open(json_out, "w", encoding="utf-8") as f:
            json.dump(results, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
