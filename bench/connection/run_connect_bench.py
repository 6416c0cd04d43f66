#!/usr/bin/env python3
"""Connect press to "STARTED" next to the bare chain, in several rounds of interleaved
repetitions, with medians and spread over every repetition of every round.

Usage: bench/connection/run_connect_bench.py [BENCH ...] [--rounds N] [--repetitions N]
BENCH defaults to build/release/bench/connection/bench_connection_connect. With two or more
binaries (say a build before and after a change) the rounds alternate between them, so both
see the same load. Each round runs the three connect benchmarks in random order
(--benchmark_enable_random_interleaving) for N repetitions of about half a second each; a
repetition's figure is its mean time per press. The ratio is taken per round (median press over
median bare chain of the same round), then its median and range over the rounds.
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
    times = {name: [] for name in NAMES}
    for run in report["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        base = run["run_name"].split("/")[0]
        if base in times:
            times[base].append(run["real_time"])  # milliseconds
    return times


def quartiles(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return q[0], statistics.median(values), q[2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("benches", nargs="*",
                        default=["build/release/bench/connection/bench_connection_connect"])
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--repetitions", type=int, default=10)
    args = parser.parse_args()

    results = {b: {"times": {n: [] for n in NAMES}, "ratios": [], "loads": []}
               for b in args.benches}
    for _ in range(args.rounds):
        for binary in args.benches:
            load = os.getloadavg()[0]
            times = one_round(binary, args.repetitions)
            entry = results[binary]
            entry["loads"].append(load)
            for name, values in times.items():
                entry["times"][name].extend(values)
            entry["ratios"].append(statistics.median(times["BM_ConnectPressToStarted"]) /
                                   statistics.median(times["BM_BareChainToStarted"]))
    for binary, entry in results.items():
        loads = entry["loads"]
        print(f"{binary}: {args.rounds} rounds x {args.repetitions} repetitions, "
              f"load average {min(loads):.1f}-{max(loads):.1f}")
        for name, label in NAMES.items():
            low, median, high = quartiles(entry["times"][name])
            print(f"  {label:17s} median {median:.3f} ms  (quartiles {low:.3f}-{high:.3f})")
        ratios = entry["ratios"]
        print(f"  press / bare     median {statistics.median(ratios):.2f}x  "
              f"(rounds {min(ratios):.2f}-{max(ratios):.2f})")


if __name__ == "__main__":
    main()
