#!/usr/bin/env python3
"""Wake-ups and CPU of the shell hidden in the tray (its window closed through the window
manager), against the bare WebKitGTK window at rest on the same page: context switches of every
thread of the process tree that lives through the window of SECONDS, per second, and user +
system time as % of one core; the threads that woke are named.

    tests/e2e/with-desktop.sh python3 bench/idle_hidden/run.py BUILD_DIR [RUNS] [SECONDS]
"""

import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

TITLE = "idle hidden bench"
PAGE = f"<!doctype html><html><head><title>{TITLE}</title></head><body><p>{TITLE}</p>" + \
    db.LOAD_REPORT + "</body></html>"
SETTLE_SECONDS = 3.0


def switches(program):
    """(pid, thread, kind) -> count, and the process and thread names."""
    counts, names = {}, {}
    for pid in program.tree():
        try:
            process_name = Path(f"/proc/{pid}/comm").read_text().strip()
            for task in Path(f"/proc/{pid}/task").iterdir():
                names[(pid, task.name)] = process_name + "/" + (task / "comm").read_text().strip()
                for line in (task / "status").read_text().splitlines():
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        counts[(pid, task.name, line[:3])] = int(line.split()[1])
        except OSError:
            pass
    return counts, names


def close_window(program):
    """Closes the program's window through the window manager, found by the process that owns it
    (the window may be titled after the product rather than the page)."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        pids = {str(pid) for pid in program.tree()}
        listing = subprocess.run(["wmctrl", "-l", "-p"], capture_output=True, text=True).stdout
        ids = [line.split()[0] for line in listing.splitlines() if line.split()[2] in pids]
        if ids:
            for window in ids:
                subprocess.run(["wmctrl", "-i", "-c", window], check=True)
            return
        time.sleep(0.2)
    raise SystemExit("the program has no window to close")


def measure(server, launch, seconds, hide):
    since = len(server.reports)
    program = launch()
    try:
        if server.wait_report(since, 60) is None:
            raise SystemExit("no load event within 60 s")
        if hide:
            close_window(program)
        time.sleep(SETTLE_SECONDS)
        if program.process.poll() is not None:
            raise SystemExit("the program ended instead of hiding its window")
        (before, _), cpu0 = switches(program), program.cpu_seconds()
        time.sleep(seconds)
        (after, names), cpu1 = switches(program), program.cpu_seconds()
    finally:
        program.stop()
    woke = {}
    for key, count in after.items():
        if key in before and count > before[key]:
            name = names.get(key[:2], "?")
            woke[name] = woke.get(name, 0) + count - before[key]
    return sum(woke.values()) / seconds, 100 * (cpu1 - cpu0) / seconds, woke


def main():
    db.require_desktop()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 60
    server = db.PageServer()
    server.serve_html(PAGE)
    kinds = {"baseline shown": (lambda: db.baseline(build), False),
             "shell hidden": (lambda: db.shell(build), True)}
    results = {name: [] for name in kinds}
    for i in range(runs):
        for name, (launch, hide) in kinds.items():
            rate, cpu, woke = measure(server, launch, seconds, hide)
            results[name].append((rate, cpu))
            top = sorted(woke.items(), key=lambda item: -item[1])[:5]
            print(f"run {i + 1} {name:14s} {rate:5.2f} wake-ups/s  {cpu:.3f} % of one core  "
                  f"over {seconds:.0f} s; woke: {top}", flush=True)
    server.close()
    print(f"\nmedians over {runs} runs")
    for name, values in results.items():
        print(f"  {name:14s} {db.median([v[0] for v in values]):5.2f} wake-ups/s  "
              f"{db.median([v[1] for v in values]):.3f} % of one core")


if __name__ == "__main__":
    main()
