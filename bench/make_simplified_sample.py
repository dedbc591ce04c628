#!/usr/bin/env python3
"""Writes a Simplified Chinese sample from text that Debian's packages ship:
the zh_CN manual pages of manpages-zh, with the roff markup taken out, and
the fortunes, Tang and Song poems of fortunes-zh, without their colour
escapes and separators.

    make_simplified_sample.py [--source man|fortunes|all] [--every N] OUTPUT

Files are read in sorted order, so the same package versions give the same
sample. Macro lines that carry text (.SH, .B, .IP "..." and the like) keep
their text; other requests, comments and font or size escapes go. With
--every N only every Nth line is kept (the small extract that the tests
use is made with --every 50). Needs the packages installed, at the time the
sample is made only: apt-get install manpages-zh fortunes-zh.
"""
import argparse
import gzip
import re
import sys
from pathlib import Path

TEXT_MACROS = {"SH", "SS", "B", "I", "BI", "IB", "BR", "RB", "IR", "RI", "SB", "SM",
               "IP", "TP", "Nm", "Nd", "Sh", "Ss", "Ip", "It", "Dt", "Fn", "Ar", "Fl", "Pa"}

ESCAPES = re.compile(r"""
    \\f(\(..|\[[^\]]*\]|.)      # font
  | \\s[+-]?\d+                 # size
  | \\\*(\(..|\[[^\]]*\]|.)     # string
  | \\\((..)                    # special character \(xx
  | \\\[([^\]]*)\]              # special character \[name]
  | \\[&c%:|^!}{]               # no output
  | \\(.)                       # other: the character itself
""", re.VERBOSE)

SPECIAL = {"em": "-", "en": "-", "hy": "-", "mi": "-", "bu": "*", "co": "(C)", "rg": "(R)",
           "lq": '"', "rq": '"', "oq": "'", "cq": "'", "aq": "'", "dq": '"', "ti": "~",
           "ha": "^", "rs": "\\", "sl": "/", "ga": "`", "aa": "'", "<=": "<=", ">=": ">="}


def unescape(text):
    def repl(m):
        if m.group(3) is not None:
            return SPECIAL.get(m.group(3), "")
        if m.group(4) is not None:
            return SPECIAL.get(m.group(4), "")
        if m.group(5) is not None:
            return {"e": "\\", "0": " ", "~": " "}.get(m.group(5), m.group(5))
        return ""
    return ESCAPES.sub(repl, text)


def page_text(raw):
    for line in raw.splitlines():
        if line.startswith((".\\\"", "'\\\"", "\\\"")):
            continue
        if line.startswith((".", "'")):
            parts = line[1:].strip().split(None, 1)
            if not parts or parts[0] not in TEXT_MACROS or len(parts) == 1:
                continue
            line = parts[1].replace('"', "")
        line = unescape(line).strip()
        if line:
            yield line


def pages(man_dir):
    for path in sorted(man_dir.glob("man*/*")):
        if path.is_symlink() or not path.is_file():
            continue
        data = path.read_bytes()
        if path.suffix == ".gz":
            data = gzip.decompress(data)
        text = data.decode("utf-8", errors="replace")
        if text.lstrip().startswith(".so "):
            continue  # a redirect to another page
        yield text


FORTUNES = ["chinese", "song100", "tang300"]
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def fortune_lines(fortune_dir):
    for name in FORTUNES:
        text = (fortune_dir / name).read_text(encoding="utf-8", errors="replace")
        for line in text.splitlines():
            line = COLOUR.sub("", line).strip()
            if line and line != "%":
                yield line


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--source", choices=["man", "fortunes", "all"], default="all")
    parser.add_argument("--man-dir", type=Path, default=Path("/usr/share/man/zh_CN"))
    parser.add_argument("--fortune-dir", type=Path, default=Path("/usr/share/games/fortunes"))
    args = parser.parse_args()
    sources = []
    if args.source in ("man", "all"):
        if not args.man_dir.is_dir():
            sys.exit(f"{args.man_dir} is missing: apt-get install manpages-zh")
        sources.append(line for text in pages(args.man_dir) for line in page_text(text))
    if args.source in ("fortunes", "all"):
        if not all((args.fortune_dir / name).is_file() for name in FORTUNES):
            sys.exit(f"fortunes missing in {args.fortune_dir}: apt-get install fortunes-zh")
        sources.append(fortune_lines(args.fortune_dir))
    count = 0
    with open(args.output, "w", encoding="utf-8") as out:
        for lines in sources:
            for line in lines:
                if count % args.every == 0:
                    out.write(line + "\n")
                count += 1
    print(f"{args.output}: {(count + args.every - 1) // args.every} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
