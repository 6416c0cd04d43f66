#!/usr/bin/env python3
"""Paired ratios from one Google Benchmark run.

Reads the JSON output of a run with repetitions (and random interleaving, so the two sides
of each pair alternate) and prints, for each pair, the ratio candidate / baseline of the
chosen field per repetition: median and range.

    paired_ratio.py RESULT.json FIELD BASELINE CANDIDATE [BASELINE CANDIDATE ...]

FIELD is a per-iteration measure such as real_time or items_per_second.
"""
import json
import re
import statistics
import sys


def main():
    path, field, *names = sys.argv[1:]
    # Multi-threaded runs can leave an empty entry (blank space then a comma) in the list.
    text = re.sub(r"\[\s+,", "[", open(path).read())
    runs = [b for b in json.loads(text)["benchmarks"] if b.get("run_type") == "iteration"]
    values = {}
    for run in runs:
        values.setdefault(run["run_name"], []).append(run[field])
    for baseline, candidate in zip(names[0::2], names[1::2]):
        ratios = [c / b for b, c in zip(values[baseline], values[candidate])]
        print(f"{candidate} / {baseline} ({field}): median {statistics.median(ratios):.3f}, "
              f"range {min(ratios):.3f}-{max(ratios):.3f} over {len(ratios)} pairs; "
              f"baseline median {statistics.median(values[baseline]):.4g}, "
              f"candidate median {statistics.median(values[candidate]):.4g}")


if __name__ == "__main__":
    main()
