#!/usr/bin/env python3
"""The table of one bench/tiers.sh run.

Usage: tier_table.py WORK_DIR

WORK_DIR holds tiers.tsv (mask and the tier icvconv named under it, one
line per tier, in run order) and, per round R and tier N, R.N.big5.json,
R.N.variants.json and R.N.decode.json, Google Benchmark's output. Rates
are the best repetition of each converter over every round; the ratio is
the module's (its call as the process chose it, module_one_call) to ICU's,
both timed in the same processes.
"""
import json
import sys
from collections import OrderedDict
from pathlib import Path


def best_rates(path):
    rates = {}
    for b in json.load(open(path, encoding="utf-8"))["benchmarks"]:
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        rate = b["MB"] if "MB" in b else b["bytes_per_second"] / 1e6
        rates[name] = max(rates.get(name, 0.0), rate)
    return rates


def rows_of(rates):
    """(direction, input) -> (module MB/s, ICU MB/s)."""
    rows = OrderedDict()
    for name, rate in rates.items():
        parts = name.split("/")
        if parts[0].startswith("decode_"):
            key = ("BIG5%UTF-8", parts[0][len("decode_"):])
        elif len(parts) == 3:
            key = (parts[1], parts[0])
        else:
            key = ("UTF-8%BIG5", parts[0])
        peer = parts[-1]
        entry = rows.setdefault(key, [None, None])
        if peer == "module_one_call":
            entry[0] = rate
        elif peer.startswith("icu_"):
            entry[1] = rate
    return rows


def main(argv):
    work = Path(argv[1])
    tiers = [line.split("\t") for line in (work / "tiers.tsv").read_text().splitlines()]
    table = OrderedDict()
    for n, _ in enumerate(tiers):
        rates = {}
        for part in ("big5", "variants", "decode"):
            for path in sorted(work.glob(f"*.{n}.{part}.json")):
                for name, rate in best_rates(path).items():
                    rates[name] = max(rates.get(name, 0.0), rate)
        for key, (module, icu) in rows_of(rates).items():
            table.setdefault(key, [None] * len(tiers))[n] = (module, icu)
    heads = [f"{mask} ({tier})" for mask, tier in tiers]
    print("| direction, input | " + " | ".join(heads) + " |")
    print("|---|" + "---|" * len(tiers))
    for (direction, inp), cells in sorted(table.items(), key=lambda kv: (kv[0][0].startswith("UTF-8") is False, kv[0])):
        shown = []
        for cell in cells:
            if cell is None or None in cell:
                shown.append("")
            else:
                shown.append(f"{cell[0]:.0f} MB/s, {cell[0] / cell[1]:.2f}x")
        print(f"| {direction}, {inp} | " + " | ".join(shown) + " |")


if __name__ == "__main__":
    main(sys.argv)
