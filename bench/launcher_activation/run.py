#!/usr/bin/env python3
"""Launching the running shell again, from the moment the launcher acts to the hidden window being
mapped: a launcher's org.freedesktop.Application.Activate call (what GNOME Shell, KDE and
`gio launch` do with the D-Bus activatable desktop entry), and a second launch of the command (the
launcher, which hands over through the single-instance socket without starting the shell). Beside them, in the same run, a bare GtkApplication window's
Activate-to-map and second-launch-to-map (GApplication's own activation).

The window is hidden with the window manager's close (the shell runs in background mode with a
status area that shows its tray icon; the bare window hides on delete). Mapping is seen as the
MapNotify of the client window, read from `xev -event structure`; the clock starts just before the
`gdbus call` or the second process is spawned, so both programs pay the same tool start-up.

    tests/e2e/with-desktop.sh python3 bench/launcher_activation/run.py BUILD_DIR [ROUNDS]
"""

import os
import queue
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

SHELL_NAME, SHELL_PATH = "com.quellon.officedesktop", "/com/quellon/officedesktop"
BARE_NAME, BARE_PATH = "com.quellon.bench.BareApplication", "/com/quellon/bench/BareApplication"
PAGE = "<!doctype html><html><head><meta charset=utf-8><title>Launcher bench</title></head>" \
       "<body><h1>Launcher bench</h1>" + db.LOAD_REPORT + "</body></html>"


def window_id(title, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout.splitlines():
            fields = line.split(None, 3)
            if len(fields) == 4 and fields[3] == title:
                return fields[0]
        time.sleep(0.1)
    raise SystemExit(f"no window titled {title!r}")


class MapWatch:
    """Times of the client window's MapNotify and UnmapNotify events, as xev reports them."""

    def __init__(self, window):
        self.events = queue.Queue()
        self.process = subprocess.Popen(["xev", "-id", window, "-event", "structure"],
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            match = re.match(r"(MapNotify|UnmapNotify) event", line)
            if match:
                self.events.put((match.group(1), time.monotonic()))

    def wait(self, kind, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise SystemExit(f"no {kind} within {timeout} s")
            event, at = self.events.get(timeout=left)
            if event == kind:
                return at

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def close(self):
        self.process.kill()


def environment(program):
    """The environment the program was started with (its own home), for its second launch."""
    root = Path(program.home.name)
    env = dict(os.environ)
    env.update(HOME=str(root), XDG_DATA_HOME=str(root / "data"),
               XDG_CONFIG_HOME=str(root / "config"), XDG_CACHE_HOME=str(root / "cache"),
               XDG_RUNTIME_DIR=str(root / "runtime"))
    return env


def hide(window, watch):
    subprocess.run(["wmctrl", "-i", "-c", window])
    watch.wait("UnmapNotify")
    time.sleep(0.5)  # let both programs settle before the next launch
    watch.drain()


def activate_to_map(name, path, window, watch):
    hide(window, watch)
    started = time.monotonic()
    subprocess.run(["gdbus", "call", "--session", "--dest", name, "--object-path", path,
                    "--method", "org.freedesktop.Application.Activate", "{}"],
                   stdout=subprocess.DEVNULL, check=True)
    return watch.wait("MapNotify") - started


def second_launch_to_map(argv, env, window, watch):
    hide(window, watch)
    started = time.monotonic()
    later = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mapped = watch.wait("MapNotify") - started
    later.wait(timeout=20)
    return mapped


def main():
    db.require_desktop()
    build = Path(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    # The user's command: the launcher, built beside the shell that it starts.
    launcher = str(build / "src/lib/quellon-office-desktop")
    bare_binary = str(build / "bench/baseline/bare_application")

    status_area = subprocess.Popen([str(build / "bench/launcher_activation/bench_status_area")])
    server = db.PageServer()
    server.serve_html(PAGE)
    shell = db.shell(build)
    bare = db.Program([bare_binary])
    try:
        if server.wait_report(0, 60) is None:
            raise SystemExit("the shell's page did not load")
        shell_window, bare_window = window_id("Quellon Office"), window_id("Bare application")
        shell_watch, bare_watch = MapWatch(shell_window), MapWatch(bare_window)
        time.sleep(1)
        kinds = {
            "shell Activate": lambda: activate_to_map(SHELL_NAME, SHELL_PATH, shell_window,
                                                      shell_watch),
            "bare Activate": lambda: activate_to_map(BARE_NAME, BARE_PATH, bare_window,
                                                     bare_watch),
            "shell second launch": lambda: second_launch_to_map(
                [launcher], environment(shell), shell_window, shell_watch),
            "bare second launch": lambda: second_launch_to_map(
                [bare_binary], environment(bare), bare_window, bare_watch),
        }
        for kind in kinds.values():  # warm-up, not counted
            kind()
        results = {name: [] for name in kinds}
        for i in range(rounds):
            for name in (kinds if i % 2 == 0 else reversed(list(kinds))):
                elapsed = kinds[name]()
                results[name].append(elapsed)
                print(f"round {i + 1} {name:20s} {elapsed * 1000:7.1f} ms", flush=True)
        shell_watch.close()
        bare_watch.close()
    finally:
        shell.stop()
        bare.stop()
        status_area.kill()
        server.close()

    med = {name: db.median(values) for name, values in results.items()}
    bare = med["bare Activate"]
    print(f"\nmedians over {rounds} rounds")
    for name in results:
        print(f"  {name:20s} {med[name] * 1000:7.1f} ms   ratio to bare Activate "
              f"{med[name] / bare:.3f}")
    print(f"  shell second launch to bare second launch: "
          f"{med['shell second launch'] / med['bare second launch']:.3f}")


if __name__ == "__main__":
    main()
