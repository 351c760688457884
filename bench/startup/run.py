#!/usr/bin/env python3
"""Start-up to the page's load event, and peak memory of the process tree: the shell against the
bare WebKitGTK window, alternating, each run with a fresh home (empty caches).

    tests/e2e/with-desktop.sh python3 bench/startup/run.py BUILD_DIR [RUNS]
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Start-up bench</title>
<style>body { font: 16px sans-serif; margin: 2em; } li { margin: .2em 0; }</style></head>
<body><h1>Start-up bench</h1><ul>""" + "".join(
    f"<li>Item {i}: a line of ordinary text.</li>" for i in range(100)) + "</ul>" + \
    db.LOAD_REPORT + "</body></html>"

SETTLE_SECONDS = 1.0  # after the load event, before the memory reading


def one_run(server, launch):
    since = len(server.reports)
    program = launch()
    peak = 0
    try:
        deadline = time.monotonic() + 60
        report = None
        while report is None and time.monotonic() < deadline:
            report = server.wait_report(since, 0.1)
            peak = max(peak, program.peak_rss_kib())
        if report is None:
            raise SystemExit("no load event within 60 s")
        elapsed = report[0] - program.started
        time.sleep(SETTLE_SECONDS)
        peak = max(peak, program.peak_rss_kib())
        processes = len(program.tree())
    finally:
        program.stop()
    return elapsed, peak, processes


def main():
    db.require_desktop()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    server = db.PageServer()
    server.serve_html(PAGE)
    kinds = {"baseline": lambda: db.baseline(build), "shell": lambda: db.shell(build)}
    one_run(server, kinds["baseline"])  # warm the file cache for both; not counted
    one_run(server, kinds["shell"])
    results = {name: [] for name in kinds}
    for i in range(runs):
        for name in (kinds if i % 2 == 0 else reversed(list(kinds))):
            elapsed, peak, processes = one_run(server, kinds[name])
            results[name].append((elapsed, peak))
            print(f"run {i + 1} {name:8s} load {elapsed * 1000:7.1f} ms  "
                  f"peak {peak / 1024:6.1f} MiB in {processes} processes", flush=True)
    server.close()

    base_t = db.median([r[0] for r in results["baseline"]])
    base_m = db.median([r[1] for r in results["baseline"]])
    shell_t = db.median([r[0] for r in results["shell"]])
    shell_m = db.median([r[1] for r in results["shell"]])
    print(f"\nmedians over {runs} runs each")
    print(f"  start-up to load  baseline {base_t * 1000:7.1f} ms   shell {shell_t * 1000:7.1f} ms"
          f"   ratio {shell_t / base_t:.3f}")
    print(f"  peak memory       baseline {base_m / 1024:7.1f} MiB  shell {shell_m / 1024:7.1f} MiB"
          f"  ratio {shell_m / base_m:.3f}")


if __name__ == "__main__":
    main()
