#!/usr/bin/env python3
"""The whole process on a large input: icvconv against uconv (ICU) and
iconv (the C library), and icvconv -v against icvconv.

Usage: whole_process.py ICVCONV [--mb N] [--runs N] [--core C]

Builds an input of at least N MB (default 45) from the corpus in
testdata/bench (manual pages, message catalogs, dense Chinese, repeated),
then runs every command RUNS times (default 7) in turn, pinned to one
core with taskset, output to /dev/null, and prints the best wall-clock
time of each, its MB/s of input and icvconv's ratio to each peer.
Characters Big5 lacks: icvconv writes "?", uconv its substitute, iconv -c
drops them.
"""
import argparse
import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ["tw-man.txt.gz", "tw-po.txt.gz", "tw-cjk.txt.gz"]


def build_input(path, megabytes):
    """Corpus texts in turn up to `megabytes`, cut after a line feed."""
    parts = [gzip.decompress((ROOT / "testdata/bench" / name).read_bytes()) for name in CORPUS]
    want = int(megabytes * 1e6)
    text = bytearray()
    while len(text) < want:
        for p in parts:
            text += p
    end = text.rfind(b"\n", 0, want) + 1
    path.write_bytes(bytes(text[:end]))
    return end



def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("icvconv")
    ap.add_argument("--mb", type=float, default=45)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--core", default=str(os.cpu_count() - 1))
    args = ap.parse_args(argv[1:])

    work = Path(tempfile.mkdtemp())
    try:
        text = work / "input.txt"
        size = build_input(text, args.mb)
        commands = [("icvconv", [args.icvconv, "-f", "UTF-8", "-t", "BIG5", str(text)]),
                    ("icvconv -v", [args.icvconv, "-v", "-f", "UTF-8", "-t", "BIG5", str(text)])]
        if shutil.which("uconv"):
            commands.append(("uconv", ["uconv", "--callback", "substitute", "-f", "UTF-8",
                                       "-t", "BIG5", str(text)]))
        if shutil.which("iconv"):
            commands.append(("iconv -c", ["iconv", "-c", "-f", "UTF-8", "-t", "BIG5", str(text)]))
        # Every command must convert the whole input before it is timed.
        for name, cmd in commands:
            done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
            print("%-12s exit status %d, %d bytes written" % (name, done.returncode, len(done.stdout)))
        times = {name: [] for name, _ in commands}
        with open(os.devnull, "wb") as null:
            for _ in range(args.runs):
                for name, cmd in commands:
                    start = time.perf_counter()
                    subprocess.run(["taskset", "-c", args.core] + cmd, stdout=null,
                                   stderr=subprocess.DEVNULL, check=False)
                    times[name].append(time.perf_counter() - start)
        best = {name: min(t) for name, t in times.items()}
        print("Whole process, %.1f MB of UTF-8 input, best of %d, pinned to core %s"
              % (size / 1e6, args.runs, args.core))
        print("%-12s %9s %9s %12s" % ("command", "seconds", "MB/s", "icvconv x"))
        for name, _ in commands:
            t = best[name]
            ratio = "" if name.startswith("icvconv") else "%.2f" % (t / best["icvconv"])
            print("%-12s %9.3f %9.0f %12s" % (name, t, size / t / 1e6, ratio))
        print("icvconv -v costs %+.1f%% over icvconv"
              % (100 * (best["icvconv -v"] / best["icvconv"] - 1)))
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
