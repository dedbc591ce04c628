#!/usr/bin/env python3
"""One table of MB/s, inputs by peers, from icv_bench's JSON output and
python_peer.py's. Usage: summary_table.py BENCH_JSON PYTHON_JSON

Each cell is the best repetition (with --benchmark_repetitions=5: best of
5, as python_peer.py does): on a shared machine the best run is the one
least disturbed. MB = 10^6 bytes of UTF-8 input.
"""
import json
import sys

COLUMNS = [
    ("module_one_call", "module"),
    ("module_4k_blocks", "mod 4K"),
    ("module_dlopen_one_call", "mod dl"),
    ("module_iconvstr", "mod str"),
    ("libc_iconv_one_call", "libc"),
    ("libc_iconv_4k_blocks", "libc 4K"),
    ("icu_Big5_convertEx", "ICU"),
    ("python:encode_MBps", "py enc"),
    ("python:decode_encode_MBps", "py d+e"),
]
STAGES = ["stage_reader", "stage_lookup", "stage_writer", "stage_direct_pipeline"]


def main(argv):
    bench = json.load(open(argv[1], encoding="utf-8"))
    python = json.load(open(argv[2], encoding="utf-8")) if len(argv) > 2 else []
    rates = {}
    for b in bench["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        rates[name] = max(rates.get(name, 0.0), b["MB"])
    for p in python:
        for key in ("encode_MBps", "decode_encode_MBps"):
            rates["%s/python:%s" % (p["input"], key)] = p[key]

    inputs = []
    for name in rates:
        head = name.split("/")[0]
        if head not in inputs:
            inputs.append(head)

    def table(columns, title):
        print(title)
        print("%-6s" % "input" + "".join("%9s" % label for _, label in columns))
        for i in inputs:
            cells = [rates.get("%s/%s" % (i, key)) for key, _ in columns]
            if all(c is None for c in cells):
                continue
            print("%-6s" % i + "".join("%9s" % ("-" if c is None else "%.0f" % c) for c in cells))

    table(COLUMNS, "MB/s of UTF-8 input, best repetition (MB = 10^6 bytes); higher is better")
    print()
    table([(s, s.replace("stage_", "").replace("direct_pipeline", "pipeline")) for s in STAGES],
          "The module's stages alone, MB/s of the same input (pipeline: the four calls, no engine)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
