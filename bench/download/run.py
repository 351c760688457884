#!/usr/bin/env python3
"""A large download over loopback through the shell's own download path (the engine's download
into the partial file the shell chose, then moved into place under a free name), against curl
fetching the same URL in the same run, and against the bare WebKitGTK window (bench/baseline)
downloading it the engine's default way: what the engine's download costs before the shell adds
anything. A window's time runs from the page's click to the whole file under its final name,
curl's from its start to its exit; all write into a fresh home on the same file system. Memory:
the peak resident size of each of a window's processes while the download runs, counted from its
size at rest just before (the peaks are reset then), and curl's peak. CPU: the user and system
time of each process while the download runs (curl's whole run), a figure that depends less on
what else the machine runs than the time does.

    tests/e2e/with-desktop.sh python3 bench/download/run.py BUILD_DIR [ROUNDS] [MIB]

MIB defaults to 200, ROUNDS to 3.
"""

import os
import resource
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

FILE = "large.bin"

# After its load event the page waits at /gate until the driver has taken the resting figures,
# then clicks a link to the file.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Download bench</title></head>
<body><a id="file" href="/@FILE@" download="@FILE@">@FILE@</a><script>
addEventListener("load", () => {
  fetch("/report", {method: "POST", body: JSON.stringify({event: "load"})});
  fetch("/gate").then(() => document.getElementById("file").click());
});
</script></body></html>""".replace("@FILE@", FILE)

SETTLE_SECONDS = 2.0  # after the load event, before the resting figures


def status_kib(pid, field):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


def process_name(pid):
    return Path(f"/proc/{pid}/comm").read_text().strip()


def file_size(path):
    # The name may vanish between two looks while the file is moved into place.
    try:
        return path.stat().st_size
    except FileNotFoundError:
        return -1


def cpu_seconds(pid):
    stat = Path(f"/proc/{pid}/stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / db.CLOCK_TICKS  # utime stime


def window_run(server, launch, size):
    since = len(server.reports)
    server.close_gate()
    program = launch()
    try:
        if server.wait_report(since, 120) is None:
            raise SystemExit("the page did not load within 120 s")
        time.sleep(SETTLE_SECONDS)
        pids = program.tree()
        rest, cpu = {}, {}
        for pid in pids:
            rest[pid] = status_kib(pid, "VmRSS")
            cpu[pid] = cpu_seconds(pid)
            Path(f"/proc/{pid}/clear_refs").write_text("5")  # the peak starts again from here
        target = Path(program.home.name) / "Downloads" / FILE
        start = time.monotonic()
        server.open_gate()
        while file_size(target) != size:
            if time.monotonic() - start > 600:
                raise SystemExit(f"{target} was not complete within 600 s")
            time.sleep(0.005)
        elapsed = time.monotonic() - start
        peaks = {}
        for pid in pids:
            name = "ui" if pid == program.process.pid else process_name(pid)
            peaks[name] = (rest[pid], status_kib(pid, "VmHWM"), cpu_seconds(pid) - cpu[pid])
        leftovers = [f.name for f in target.parent.iterdir() if f.name != FILE]
    finally:
        program.stop()
    if leftovers:
        raise SystemExit(f"the download left {leftovers} beside the file")
    return elapsed, peaks


def curl_run(size):
    home = db.Program.fresh_home()
    target = Path(home.name) / FILE
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    curl = subprocess.Popen(["curl", "--silent", "--fail", "--output", str(target),
                             db.ORIGIN + FILE])
    # Read from /proc: the peak the kernel reports at exit also counts this program's own, which
    # the child had before it became curl.
    peak = 0
    while curl.poll() is None:
        try:
            peak = max(peak, status_kib(curl.pid, "VmHWM"))
        except OSError:
            pass
        time.sleep(0.005)
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)  # curl is the only child reaped here
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    complete = target.exists() and target.stat().st_size == size
    home.cleanup()
    if curl.returncode != 0 or not complete:
        raise SystemExit(f"curl failed ({curl.returncode})")
    return elapsed, peak, cpu


def main():
    db.require_desktop()
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    size = int(float(sys.argv[3]) * 1024 * 1024) if len(sys.argv) > 3 else 200 * 1024 * 1024
    server = db.PageServer()
    server.serve_html(PAGE)
    server.pages["/" + FILE] = ("application/octet-stream", os.urandom(size))
    windows = {"shell": lambda: db.shell(build), "bare": lambda: db.baseline(build)}
    times = {name: [] for name in ("shell", "bare", "curl")}
    growth = {name: [] for name in windows}
    cpus = {name: [] for name in times}
    curl_peaks = []
    names = list(times)
    for i in range(rounds):
        # Rotating which goes first, so none always finds the page cache warm.
        for name in names[i % len(names):] + names[:i % len(names)]:
            if name == "curl":
                elapsed, peak, cpu = curl_run(size)
                curl_peaks.append(peak)
                cpus["curl"].append(cpu)
                detail = f"peak {peak / 1024:.1f} MiB, CPU {cpu:.2f} s"
            else:
                elapsed, peaks = window_run(server, windows[name], size)
                growth[name].append(peaks["ui"][1] - peaks["ui"][0])
                cpus[name].append(sum(cpu for _, _, cpu in peaks.values()))
                detail = ", ".join(f"{process} {rest / 1024:.1f} -> peak {peak / 1024:.1f} MiB, "
                                   f"CPU {cpu:.2f} s"
                                   for process, (rest, peak, cpu) in peaks.items())
            times[name].append(elapsed)
            print(f"round {i + 1} {name:5s} {elapsed:7.3f} s  ({detail})", flush=True)
    server.close()

    median = {name: db.median(t) for name, t in times.items()}
    print(f"\nmedians over {rounds} rounds of {size / 1024 / 1024:.0f} MiB")
    for name, t in median.items():
        print(f"  {name:5s} {t:7.3f} s ({size / t / 1024 / 1024:4.0f} MiB/s)  "
              f"/ curl {t / median['curl']:.3f}  / bare window {t / median['bare']:.3f}")
    curl_cpu = db.median(cpus["curl"])
    for name, c in cpus.items():
        ratio = f"/ curl {db.median(c) / curl_cpu:.1f}" if curl_cpu else "curl's too short to read"
        print(f"  {name:5s} CPU time of all its processes: {db.median(c):.2f} s ({ratio})")
    for name, g in growth.items():
        print(f"  {name:5s} UI process peak above its resting size: {db.median(g) / 1024:.1f} MiB")
    print(f"  curl  peak {db.median(curl_peaks) / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
