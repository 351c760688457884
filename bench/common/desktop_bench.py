"""Shared pieces of the desktop benchmarks: the page server on localhost:3002, launching the shell
or the baseline program with a fresh home of their own, and reading a process tree's memory and
CPU time from /proc. Standard library only."""

import json
import os
import signal
import statistics
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

PORT = 3002
ORIGIN = f"http://localhost:{PORT}/"
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class _QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a program stopped with a keep-alive connection open: nothing to report


class PageServer:
    """Serves `pages` (path -> (content type, bytes)) with `headers` on every page, and records
    what pages POST to /report as (monotonic arrival time, parsed JSON). A POST to /mark calls
    `on_mark` before it is answered, so the page can have a reading taken between two steps."""

    def __init__(self):
        self.pages = {}
        self.headers = {}
        self.reports = []
        self.on_mark = None
        self._arrived = threading.Condition()
        self._gate = threading.Event()
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/gate":
                    server._gate.wait(600)
                    self.send_response(204)
                    self.end_headers()
                    return
                if path.endswith("/"):
                    path += "index.html"
                page = server.pages.get(path)
                if page is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", page[0])
                self.send_header("Content-Length", str(len(page[1])))
                self.send_header("Cache-Control", "no-store")
                for name, value in server.headers.items():
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(page[1])

            def do_POST(self):
                arrived = time.monotonic()
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if self.path == "/mark" and server.on_mark:
                    server.on_mark()  # before the answer, which the page waits for
                self.send_response(204)
                self.end_headers()
                if self.path == "/report":
                    with server._arrived:
                        server.reports.append((arrived, json.loads(body or b"null")))
                        server._arrived.notify_all()

        deadline = time.monotonic() + 600
        while True:
            try:
                self._http = _QuietServer(("127.0.0.1", PORT), Handler)
                break
            except OSError:
                # Another run (an end-to-end test) holds the port: wait for it to finish.
                if time.monotonic() > deadline:
                    raise
                time.sleep(2)
        threading.Thread(target=self._http.serve_forever, daemon=True).start()

    def serve_html(self, html, headers=None):
        self.pages = {"/index.html": ("text/html; charset=utf-8", html.encode())}
        self.headers = headers or {}

    def serve_directory(self, directory, extra_script=""):
        types = {".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript"}
        pages = {}
        for file in Path(directory).iterdir():
            data = file.read_bytes()
            if file.name == "index.html":
                data = data.replace(b"</body>", extra_script.encode() + b"</body>")
            pages["/" + file.name] = (types.get(file.suffix, "application/octet-stream"), data)
        self.pages = pages
        self.headers = {}

    def close_gate(self):
        """From now on a GET of /gate waits until open_gate()."""
        self._gate.clear()

    def open_gate(self):
        self._gate.set()

    def wait_report(self, since, timeout):
        """The first report that arrived at or after index `since`, or None on timeout."""
        deadline = time.monotonic() + timeout
        with self._arrived:
            while len(self.reports) <= since:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._arrived.wait(left)
            return self.reports[since]

    def close(self):
        self._gate.set()
        self._http.shutdown()
        self._http.server_close()


# For a page in baseline_webview --echo: echoCall() posts the message the bridge posts on its
# channel (as many bytes) and resolves with the program's answer, the bare round trip.
ECHO_CALL = """<script>
const echoMessage = JSON.stringify({cmd: "desktop-context", callback: 1, error: 2, payload: {},
                                    options: {schemeBlocked: true}, invokeKey: "x".repeat(20)});
let echoPending = null;
window.__echoAnswer = (value) => { const p = echoPending; echoPending = null; p(value); };
const echoCall = () => new Promise((resolve) => {
  echoPending = resolve;
  webkit.messageHandlers.echo.postMessage(echoMessage);
});
</script>"""


# Reports the page's load event to the driver.
LOAD_REPORT = """<script>
addEventListener("load", () => fetch("/report", {method: "POST",
  body: JSON.stringify({event: "load", at: performance.now()})}));
</script>"""


class Program:
    """The shell or the baseline, in a process group and a home of its own (fresh caches)."""

    def __init__(self, argv):
        self.home = self.fresh_home()
        root = Path(self.home.name)
        env = dict(os.environ)
        env.update(HOME=str(root), XDG_DATA_HOME=str(root / "data"),
                   XDG_CONFIG_HOME=str(root / "config"), XDG_CACHE_HOME=str(root / "cache"),
                   XDG_RUNTIME_DIR=str(root / "runtime"))
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, env=env, start_new_session=True,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @staticmethod
    def fresh_home():
        """A new home, removed by its cleanup(): empty caches, and a user's usual folders
        (downloads go to ~/Downloads)."""
        home = tempfile.TemporaryDirectory(prefix="quellon-bench-")
        root = Path(home.name)
        (root / "runtime").mkdir(mode=0o700)
        (root / "Downloads").mkdir()
        (root / "config").mkdir()
        (root / "config/user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        return home

    def tree(self):
        """Pids of the program and all its descendants (WebKit's web and network processes)."""
        children = {}
        for pid, ppid, _ in _processes():
            children.setdefault(ppid, []).append(pid)
        pids, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            pids.append(pid)
            todo.extend(children.get(pid, []))
        return pids

    def session(self):
        """The tree, and whatever else runs in the program's session (a helper that left its
        parent, as a crash handler may)."""
        return set(self.tree()) | {pid for pid, _, sid in _processes() if sid == self.process.pid}

    def memory_kib(self):
        """(Pss, private) of the session. Pss shares a library's pages among every process that
        maps them, other programs on the machine included; private memory (USS) is the
        session's alone."""
        pss = private = 0
        for pid in self.session():
            try:
                for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                        private += int(line.split()[1])
            except OSError:
                pass
        return pss, private

    def peak_rss_kib(self):
        """Sum of the peak resident sizes (VmHWM) of every process of the tree."""
        total = 0
        for pid in self.tree():
            try:
                for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                    if line.startswith("VmHWM:"):
                        total += int(line.split()[1])
            except OSError:
                pass
        return total

    def cpu_seconds(self):
        """User + system CPU time of every process of the tree, reaped children included."""
        ticks = 0
        for pid in self.tree():
            try:
                stat = Path(f"/proc/{pid}/stat").read_text()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2:].split()
            ticks += sum(int(f) for f in fields[11:15])  # utime stime cutime cstime
        return ticks / CLOCK_TICKS

    def stop(self):
        leftovers = self.session() - {self.process.pid}
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        except ProcessLookupError:
            pass
        for pid in leftovers:
            try:
                os.kill(pid, signal.SIGKILL)  # a helper of the session that outlived the program
            except ProcessLookupError:
                pass
        self.home.cleanup()


def _processes():
    """(pid, parent pid, session id) of every process."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        found.append((int(entry), int(fields[1]), int(fields[3])))
    return found


def shell(build):
    return Program([str(Path(build) / "src/lib/quellon-office-desktop")])


# Served with a page, this header blocks the bridge's private URL scheme: the bridge falls back to
# the native message channel for the rest of the page's life.
CHANNEL_ONLY = {"Content-Security-Policy": "connect-src 'self'"}


def shell_transports(build):
    """The shell over each transport: name -> (launch, headers to serve the page with)."""
    return {"shell scheme": (lambda: shell(build), {}),
            "shell channel": (lambda: shell(build), CHANNEL_ONLY)}


def baseline(build, echo=False, query=""):
    argv = [str(Path(build) / "bench/baseline/baseline_webview")]
    return Program(argv + (["--echo"] if echo else []) + [ORIGIN + query])


def median(values):
    return statistics.median(values)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def require_desktop():
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        raise SystemExit("run under tests/e2e/with-desktop.sh (virtual display, private bus)")

