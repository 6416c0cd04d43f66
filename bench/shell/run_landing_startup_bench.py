#!/usr/bin/env python3
"""Second start of the real program against the stand-in on loopback: time from process start
to the landing's first frame (the host shows its window from the engine's first frame, which
is the landing's; the "landing first frame" trace mark follows in a post-frame callback) and
to the dashboard shown, and the peak resident memory at the
dashboard, paired in the same run with a bare Qt window program's start-to-window time.

Usage: bench/shell/run_landing_startup_bench.py [BUILD_DIR] [RUNS]
BUILD_DIR defaults to build/release; it needs the targets corvalin, app, corvalin-standin and
bare_qt_window. One first start makes the stored session (a guest account); every measured
start then takes the landing's fast path.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host_window"))
from run_startup_bench import one_run as bare_run  # noqa: E402
from run_startup_bench import start_display  # noqa: E402

FIRST_FRAME = b"  landing first frame"
SHOWN = b"[host] main window shown"
DASHBOARD = b"[AppRoot] page: /dashboard"


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def start_standin(standin, folder):
    info = os.path.join(folder, "info.json")
    settings = os.path.join(folder, "settings.json")
    process = subprocess.Popen([standin, "--info-out", info, "--settings-out", settings],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(info) and os.path.getsize(info) > 0:
            json.load(open(info))
            return process, settings
        time.sleep(0.1)
    raise SystemExit("the stand-in did not start")


def app_run(program, display, home, settings):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="C.UTF-8",
               DBUS_SESSION_BUS_ADDRESS="disabled:", HOME=home,
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               CORVALIN_SETTINGS=settings, QT_LOGGING_RULES="AppRoot.debug=true")
    started = time.perf_counter()
    process = subprocess.Popen([program], env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    seen = b""
    first_frame_ms = None
    shown_ms = None
    while DASHBOARD not in seen:
        chunk = os.read(process.stderr.fileno(), 4096)
        if not chunk:
            raise SystemExit(f"{program} ended before the dashboard: {seen.decode(errors='replace')}")
        seen += chunk
        if shown_ms is None and SHOWN in seen:
            shown_ms = (time.perf_counter() - started) * 1000.0
        if first_frame_ms is None and FIRST_FRAME in seen:
            first_frame_ms = (time.perf_counter() - started) * 1000.0
    dashboard_ms = (time.perf_counter() - started) * 1000.0
    peak = peak_kib(process.pid)
    process.terminate()
    process.wait()
    return shown_ms, first_frame_ms, dashboard_ms, peak


def spread(values):
    return f"median {statistics.median(values):.1f}, range {min(values):.1f}-{max(values):.1f}"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    host = os.path.join(build, "out", "corvalin")
    standin = os.path.join(build, "out", "corvalin-standin")
    bare = os.path.join(build, "bench", "host_window", "bare_qt_window")
    server, display = start_display()
    folder = tempfile.mkdtemp(prefix="corvalin-landing-bench-")
    home = os.path.join(folder, "home")
    bare_home = os.path.join(folder, "bare")
    os.makedirs(home)
    os.makedirs(bare_home)
    standin_process, settings = start_standin(standin, folder)
    try:
        app_run(host, display, home, settings)  # first start: the guest account and session
        bare_run(bare, display, bare_home)  # warm the file cache
        bare_ms, shown_ms, first_ms, dash_ms, peaks, ratios = [], [], [], [], [], []
        # Alternate the two so that load from elsewhere on the machine hits both alike.
        for _ in range(runs):
            bare_time, _ = bare_run(bare, display, bare_home)
            shown, first_frame, dashboard, peak = app_run(host, display, home, settings)
            bare_ms.append(bare_time)
            shown_ms.append(shown)
            first_ms.append(first_frame)
            dash_ms.append(dashboard)
            peaks.append(peak / 1024.0)
            ratios.append(shown / bare_time)
        print(f"bare Qt window, start to window  (ms): {spread(bare_ms)}")
        print(f"second start, to window shown    (ms): {spread(shown_ms)}")
        print(f"second start, to landing mark    (ms): {spread(first_ms)}")
        print(f"second start, to dashboard shown (ms): {spread(dash_ms)}")
        print(f"peak resident memory at dashboard (MiB): {spread(peaks)}")
        print(f"window shown / bare window, per pair: median {statistics.median(ratios):.2f}x, "
              f"range {min(ratios):.2f}-{max(ratios):.2f}x over {len(ratios)} pairs")
    finally:
        standin_process.terminate()
        standin_process.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
