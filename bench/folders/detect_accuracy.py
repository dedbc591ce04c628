#!/usr/bin/env python3
"""Accuracy of icvconv --detect on the held-out samples of
testdata/detect/samples.tsv, beside uchardet and enca (Debian packages
uchardet and enca) in the same run, per class and size.

A tool is right when it names the sample's code set in its own words:
  BIG5, CP950, BIG5-HKSCS, UTF-8  the name (uchardet and enca know BIG5
                                  only: for CP950 and HKSCS samples the
                                  "family" columns also count BIG5 as right)
  GBK                             icvconv: "not Big5 or UTF-8";
                                  peers: GBK, GB2312, GB18030 or CP936.
Run: python3 detect_accuracy.py PATH/TO/icvconv [SAMPLES]
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "..", "testdata", "detect", "samples.tsv")
FAMILY = {"BIG5", "CP950", "BIG5-HKSCS"}
GB = {"GBK", "GB2312", "GB18030", "CP936", "EUC-CN", "HZ"}


def ours(icvconv, path):
    out = subprocess.run([icvconv, "--detect", path], capture_output=True, text=True).stdout
    return out.split(": ", 1)[1].split(" (")[0].strip() if ": " in out else "?"


def uchardet(path):
    return subprocess.run(["uchardet", path], capture_output=True, text=True).stdout.strip().upper()


def enca(path):
    out = subprocess.run(["enca", "-L", "zh", "-i", path], capture_output=True, text=True).stdout.strip()
    return out.upper() or "?"


def right(tool, cls, answer, family):
    if cls == "GBK":
        return answer == "NOT BIG5 OR UTF-8" if tool == "icvconv" else answer in GB
    if cls == "UTF-8":
        return answer in ("UTF-8", "UTF8")
    if family and cls in FAMILY:
        return answer in FAMILY or answer == "BIG5"
    return answer == cls


def main():
    icvconv = sys.argv[1]
    samples = sys.argv[2] if len(sys.argv) > 2 else SAMPLES
    tools = {"icvconv": lambda p: ours(icvconv, p).upper()}
    for peer, fn in (("uchardet", uchardet), ("enca", enca)):
        if shutil.which(peer):
            tools[peer] = fn
    score = collections.defaultdict(lambda: [0, 0, 0])  # (tool, cls, size): right, family-right, total
    wrong_utf8 = 0
    with tempfile.TemporaryDirectory() as tmp:
        for line in open(samples, encoding="ascii"):
            if line.startswith("#"):
                continue
            cls, size, hexdata = line.rstrip("\n").split("\t")
            path = os.path.join(tmp, "sample")
            with open(path, "wb") as f:
                f.write(bytes.fromhex(hexdata))
            for tool, fn in tools.items():
                answer = fn(path)
                s = score[(tool, cls, int(size))]
                s[0] += right(tool, cls, answer, False)
                s[1] += right(tool, cls, answer, True)
                s[2] += 1
                if tool == "icvconv" and cls == "UTF-8" and answer != "UTF-8":
                    wrong_utf8 += 1
    names = list(tools)
    print("| class | chars | " + " | ".join(names) + " | " +
          " | ".join(n + " (family)" for n in names[1:]) + " |")
    print("|---|---|" + "---|" * (2 * len(names) - 1))
    for cls in ["BIG5", "CP950", "BIG5-HKSCS", "UTF-8", "GBK"]:
        for size in (20, 100, 1000):
            row = [score[(t, cls, size)] for t in names]
            if not row[0][2]:
                continue
            cells = [f"{r[0]}/{r[2]}" for r in row] + [f"{r[1]}/{r[2]}" for r in row[1:]]
            print(f"| {cls} | {size} | " + " | ".join(cells) + " |")
    print(f"icvconv wrong on UTF-8 samples: {wrong_utf8}")


if __name__ == "__main__":
    main()
