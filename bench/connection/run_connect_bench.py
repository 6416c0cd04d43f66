#!/usr/bin/env python3
"""Connect press to "STARTED" next to the bare chain, in several rounds of interleaved
repetitions, with medians and spread over every repetition of every round.

Usage: bench/connection/run_connect_bench.py [BENCH ...] [--rounds N] [--repetitions N]
BENCH defaults to build/release/bench/connection/bench_connection_connect. With two or more
binaries (say a build before and after a change) the rounds alternate between them, so both
see the same load. Each round runs the three connect benchmarks in random order
(--benchmark_enable_random_interleaving) for N repetitions of about half a second each (some
hundreds of presses). Each repetition reports the median of its single presses and their 10th
and 90th percentiles, and its mean (which a few presses stalled by the load outweigh). Printed:
the medians of those over all repetitions of all rounds, and the ratio press / bare chain of the
per-press medians, taken per round and then as median and range over the rounds.
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile

NAMES = {
    "BM_BareChainToStarted": "bare chain",
    "BM_ControllerStartToStarted": "controller start",
    "BM_ConnectPressToStarted": "connect press",
}


def one_round(binary, repetitions):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [binary, "--benchmark_filter=ToStarted",
             f"--benchmark_repetitions={repetitions}",
             "--benchmark_enable_random_interleaving=true",
             f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        report = json.load(open(out.name))
    figures = {name: {key: [] for key in KEYS} for name in NAMES}
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        base = run["run_name"].split("/")[0]
        if base not in figures:
            continue
        figures[base]["mean"].append(run["real_time"])  # milliseconds
        for key in ("p10_ms", "median_ms", "p90_ms"):
            figures[base][key].append(run[key])
    return figures


KEYS = ("p10_ms", "median_ms", "p90_ms", "mean")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("benches", nargs="*",
                        default=["build/release/bench/connection/bench_connection_connect"])
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--repetitions", type=int, default=10)
    args = parser.parse_args()

    results = {b: {"figures": {n: {k: [] for k in KEYS} for n in NAMES}, "ratios": [],
                   "loads": []}
               for b in args.benches}
    for _ in range(args.rounds):
        for binary in args.benches:
            load = os.getloadavg()[0]
            figures = one_round(binary, args.repetitions)
            entry = results[binary]
            entry["loads"].append(load)
            for name, by_key in figures.items():
                for key, values in by_key.items():
                    entry["figures"][name][key].extend(values)
            entry["ratios"].append(
                statistics.median(figures["BM_ConnectPressToStarted"]["median_ms"]) /
                statistics.median(figures["BM_BareChainToStarted"]["median_ms"]))
    for binary, entry in results.items():
        loads = entry["loads"]
        print(f"{binary}: {args.rounds} rounds x {args.repetitions} repetitions, "
              f"load average {min(loads):.1f}-{max(loads):.1f}")
        for name, label in NAMES.items():
            f = {key: statistics.median(values) for key, values in entry["figures"][name].items()}
            print(f"  {label:17s} per press: median {f['median_ms']:.3f} ms "
                  f"(p10 {f['p10_ms']:.3f}, p90 {f['p90_ms']:.3f}); mean {f['mean']:.3f} ms")
        ratios = entry["ratios"]
        print(f"  press / bare (per-press medians): {statistics.median(ratios):.2f}x "
              f"(rounds {min(ratios):.2f}-{max(ratios):.2f})")


if __name__ == "__main__":
    main()
