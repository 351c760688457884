#!/usr/bin/env python3
"""CPU used by the shell at rest with the bridge console page loaded, against the bare WebKitGTK
window at rest on the same page: user + system time of the whole process tree (shell and WebKit
processes) over a window of SECONDS after the load event, as % of one core.

    tests/e2e/with-desktop.sh python3 bench/idle_cpu/run.py BUILD_DIR [RUNS] [SECONDS]
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

CONSOLE = Path(__file__).resolve().parent.parent.parent / "console"
SETTLE_SECONDS = 3.0  # after the load event: the console's first calls and subscriptions


def measure(server, launch, seconds):
    since = len(server.reports)
    program = launch()
    try:
        if server.wait_report(since, 60) is None:
            raise SystemExit("no load event within 60 s")
        time.sleep(SETTLE_SECONDS)
        before, t0 = program.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        after, t1 = program.cpu_seconds(), time.monotonic()
    finally:
        program.stop()
    return 100.0 * (after - before) / (t1 - t0)


def main():
    db.require_desktop()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
    server = db.PageServer()
    # The console page as shipped, plus the load report at the end of its body.
    server.serve_directory(CONSOLE, db.LOAD_REPORT)
    kinds = {"baseline": lambda: db.baseline(build), "shell": lambda: db.shell(build)}
    results = {name: [] for name in kinds}
    for i in range(runs):
        for name in (kinds if i % 2 == 0 else reversed(list(kinds))):
            percent = measure(server, kinds[name], seconds)
            results[name].append(percent)
            print(f"run {i + 1} {name:8s} {percent:.3f} % of one core over {seconds:.0f} s",
                  flush=True)
    server.close()
    print(f"\nmedians over {runs} runs")
    for name, values in results.items():
        print(f"  {name:8s} {db.median(values):.3f} % of one core")


if __name__ == "__main__":
    main()
