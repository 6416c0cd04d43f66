#!/usr/bin/env python3
"""Time from process start to the main window shown, and resident memory then, for the host
program with the smallest app and for a bare Qt window program, under one virtual display.

Usage: bench/host_window/run_startup_bench.py [BUILD_DIR] [RUNS]
BUILD_DIR defaults to build/release; it needs the targets corvalin, app and bare_qt_window.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHOWN = b"[host] main window shown"


def start_display():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(program, display, home):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
               DBUS_SESSION_BUS_ADDRESS="disabled:", HOME=home,
               XDG_DATA_HOME=os.path.join(home, ".local/share"))
    started = time.perf_counter()
    process = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    seen = b""
    while SHOWN not in seen:
        chunk = os.read(process.stderr.fileno(), 4096)
        if not chunk:
            raise SystemExit(f"{program} ended before showing its window: {seen.decode(errors='replace')}")
        seen += chunk
    elapsed_ms = (time.perf_counter() - started) * 1000.0
    rss = resident_kib(process.pid)
    process.kill()
    process.wait()
    return elapsed_ms, rss


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    host = os.path.join(build, "out", "corvalin")
    bare = os.path.join(build, "bench", "host_window", "bare_qt_window")
    server, display = start_display()
    home = tempfile.mkdtemp(prefix="corvalin-bench-")
    try:
        programs = (("bare Qt window", bare), ("corvalin", host))
        samples = {name: [] for name, _ in programs}
        for _, program in programs:
            one_run(program, display, home)  # warm the file cache
        # Alternate the two so that load from elsewhere on the machine hits both alike.
        for _ in range(runs):
            for name, program in programs:
                samples[name].append(one_run(program, display, home))
        results = {name: (statistics.median(s[0] for s in runs_of),
                          statistics.median(s[1] for s in runs_of))
                   for name, runs_of in samples.items()}
        for name, (ms, rss) in results.items():
            print(f"{name:16s} start-to-window {ms:7.1f} ms   RSS {rss / 1024:6.1f} MiB")
        # Each run of the host against the bare run just before it: the ratio per pair, so
        # that load from elsewhere cancels out, with its median and range.
        for index, what in ((0, "time"), (1, "memory")):
            ratios = [host[index] / bare[index]
                      for bare, host in zip(samples["bare Qt window"], samples["corvalin"])]
            print(f"ratio {what:6s} median {statistics.median(ratios):.2f}x, "
                  f"range {min(ratios):.2f}-{max(ratios):.2f}x over {len(ratios)} pairs")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
