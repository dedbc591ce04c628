#!/usr/bin/env python3
"""The summary of one bench/run_all.sh run.

Usage: summary_table.py BENCH_JSON [PYTHON_JSON [THREADS_JSON [INSTRUCTIONS_TSV]]]

Each rate is the best repetition: on a shared machine the best run is
the one least disturbed, and the repetitions of all converters are
interleaved, so every ratio compares runs of the same moments. MB = 10^6
bytes of UTF-8 input. Benchmarks named INPUT/PEER convert UTF-8 to Big5;
INPUT/DIRECTION/PEER (for example cjk/reverse/module_one_call) convert
in another direction, with that direction's peers beside them.
"""
import json
import sys
from collections import OrderedDict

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
FORWARD = "UTF-8 to Big5"


def best_rates(path):
    rates = OrderedDict()
    for b in json.load(open(path, encoding="utf-8"))["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        rates[name] = max(rates.get(name, 0.0), b["MB"])
    return rates


def split(name):
    """(input, direction, peer) of a benchmark name."""
    parts = name.split("/")
    if len(parts) >= 3 and not parts[2].startswith(("real_time", "threads")):
        return parts[0], parts[1], "/".join(parts[2:])
    return parts[0], FORWARD, "/".join(parts[1:])


def main(argv):
    rates = best_rates(argv[1])
    if len(argv) > 2:
        for p in json.load(open(argv[2], encoding="utf-8")):
            for key in ("encode_MBps", "decode_encode_MBps"):
                rates["%s/python:%s" % (p["input"], key)] = p[key]

    rows = OrderedDict()  # (input, direction) -> {peer: MB/s}
    for name, rate in rates.items():
        inp, direction, peer = split(name)
        rows.setdefault((inp, direction), {})[peer] = rate

    def table(columns, title, ratios=False):
        print(title)
        head = "%-6s %-14s" % ("input", "direction") + "".join("%9s" % l for _, l in columns)
        if ratios:
            head += "%10s%10s" % ("x ICU", "x libc")
        print(head)
        for (inp, direction), cells in rows.items():
            values = [cells.get(key) for key, _ in columns]
            if all(v is None for v in values):
                continue
            line = "%-6s %-14s" % (inp, direction)
            line += "".join("%9s" % ("-" if v is None else "%.0f" % v) for v in values)
            if ratios:
                module = cells.get("module_one_call")
                icu = next((v for k, v in cells.items() if k.startswith("icu_")), None)
                libc = cells.get("libc_iconv_one_call")
                for peer in (icu, libc):
                    line += "%10s" % ("-" if not (module and peer) else "%.2f" % (module / peer))
            print(line)

    table(COLUMNS, "MB/s of UTF-8 input, best repetition, interleaved, pinned (MB = 10^6 bytes); "
          "ratios: the module in one call over the peer", ratios=True)
    variants = sorted(set(peer for cells in rows.values() for peer in cells
                          if peer.startswith("module_variant_")))
    if variants:
        print()
        print("Each instruction-set variant of the module's call, forced, in one call: "
              "MB/s (ratio to ICU)")
        print("%-6s %-14s" % ("input", "direction") +
              "".join("%18s" % v.replace("module_variant_", "") for v in variants))
        for (inp, direction), cells in rows.items():
            icu = next((v for k, v in cells.items() if k.startswith("icu_")), None)
            if not any(v in cells for v in variants):
                continue
            print("%-6s %-14s" % (inp, direction) + "".join(
                "%18s" % ("-" if v not in cells else
                          "%.0f (%.2fx)" % (cells[v], cells[v] / icu) if icu else "%.0f" % cells[v])
                for v in variants))
    print()
    table([(s, s.replace("stage_", "").replace("direct_pipeline", "pipeline")) for s in STAGES],
          "The module's stages alone, MB/s of the same input (pipeline: the four calls, no engine)")

    if len(argv) > 3:
        threads = best_rates(argv[3])
        print()
        print("The module in N threads at once, each with its own handle and buffers: "
              "MB/s of all threads together (speed-up over one thread)")
        by_input = OrderedDict()
        for name, rate in threads.items():
            inp = name.split("/")[0]
            n = int(name.rsplit("threads:", 1)[1])
            by_input.setdefault(inp, {})[n] = rate
        counts = sorted({n for r in by_input.values() for n in r})
        print("%-6s" % "input" + "".join("%16s" % ("%d threads" % n) for n in counts))
        for inp, r in by_input.items():
            one = r.get(1)
            print("%-6s" % inp + "".join(
                "%16s" % ("%.0f (%.1fx)" % (r[n], r[n] / one) if n in r and one else "-")
                for n in counts))

    if len(argv) > 4:
        counts = OrderedDict()
        for line in open(argv[4], encoding="utf-8"):
            inp, peer, chars, instr = line.split()
            counts.setdefault(inp, {})[peer] = int(instr) / int(chars)
        if counts:
            print()
            print("Instructions per character (callgrind, one conversion less a process "
                  "that converts nothing; valgrind runs the module's AVX2 variant)")
            peers = [("module_one_call", "module"), ("libc_iconv_one_call", "libc"),
                     ("icu_Big5_convertEx", "ICU")]
            print("%-6s" % "input" + "".join("%9s" % l for _, l in peers))
            for inp, c in counts.items():
                print("%-6s" % inp + "".join(
                    "%9s" % ("-" if k not in c else "%.1f" % c[k]) for k, _ in peers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
