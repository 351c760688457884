#!/usr/bin/env python3
"""The shell against the bare WebKitGTK window (bench/baseline) and Chromium in app mode
(`chromium --app=URL --disable-gpu`), on the same locally served pages: an inbox-like page (1,500
table rows) and a document-editor-like page (a large contenteditable). For each program: start to
the load event and to the first painted frame, the proportional set size (Pss) of its whole
process tree 3 s after the load event, and again 3 s after a scripted use period (view changes,
bridge calls, a notification, a download).

    bench/peers/setup.sh        # installs the peer (Debian's chromium); run once, as root
    tests/e2e/with-desktop.sh python3 bench/peers/run.py BUILD_DIR [ROUNDS] [USE_SECONDS] [CALLS] [PAGES]

USE_SECONDS defaults to 600 (ten minutes), CALLS (bridge calls over the period) to 1000, PAGES
(comma-separated) to inbox,editor. Without chromium on the PATH the peer is skipped and the run
says so. The download is a real one: each run lists what the program saved under its home.
"""

import os
import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

SETTLE_SECONDS = 3.0  # after the load event (and after the use period), before reading Pss

# Reports the load event and the first painted frame (the second animation frame has run once the
# first was presented), then waits at /gate until the driver has read the after-load figure and
# runs the use period, reporting when it is over.
DRIVER = """<script>
const report = (body) => fetch("/report", {method: "POST", body: JSON.stringify(body)});
requestAnimationFrame(() => requestAnimationFrame(() => report({event: "paint"})));
const USE_MS = @USE_MS@, CALLS = @CALLS@;
const call = window.QuellonDesktop
  ? () => QuellonDesktop.invoke("desktop-context")
  : () => fetch("/echo", {method: "POST", body: "{}"});
const notify = () => window.QuellonDesktop
  ? QuellonDesktop.invoke("show-native-notification",
      {request: {notificationId: "bench", title: "Bench", body: "A notification"}})
  : Promise.resolve();
// A real download: the program saves the file wherever it saves downloads.
const download = () => {
  const link = document.createElement("a");
  link.href = "/download.bin";
  link.download = "download.bin";
  document.body.append(link);
  link.click();
  link.remove();
};
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function use() {
  const cycles = Math.max(1, Math.floor(USE_MS / 2000));
  const callsPerCycle = Math.ceil(CALLS / cycles);
  const start = performance.now();
  let calls = 0, failures = 0, views = 0;
  for (let cycle = 0; cycle < cycles; cycle++) {
    showView(++views);
    for (let i = 0; i < callsPerCycle && calls < CALLS; i++, calls++) {
      await call().catch(() => failures++);
    }
    if (cycle === Math.floor(cycles / 2)) {
      await notify().catch(() => failures++);
      download();
    }
    const next = start + (cycle + 1) * (USE_MS / cycles);
    await pause(Math.max(0, next - performance.now()));
  }
  report({event: "used", calls, failures, views});
}
addEventListener("load", () => {
  report({event: "load"});
  fetch("/gate").then(use);
});
</script>"""

INBOX_ROWS = 1500
INBOX = """<!doctype html><html><head><meta charset="utf-8"><title>Inbox</title>
<style>body { font: 14px sans-serif; margin: 0; display: flex; }
nav { width: 12em; padding: 1em; } table { border-collapse: collapse; flex: 1; }
td { padding: 4px 8px; border-bottom: 1px solid #ddd; white-space: nowrap; }</style></head>
<body><nav><a href="#inbox">Inbox</a><br><a href="#sent">Sent</a><br><a href="#archive">Archive
</a></nav><table><tbody id="rows">""" + "".join(
    f"<tr><td><input type=checkbox></td><td>Sender {i}</td><td>Subject line of message {i}, "
    f"with a preview of its first words</td><td>{i % 28 + 1} Dec</td></tr>"
    for i in range(INBOX_ROWS)) + """</tbody></table>
<script>
const VIEWS = ["inbox", "sent", "archive"];
function showView(n) {
  const view = VIEWS[n % VIEWS.length];
  location.hash = view;
  const rows = [];
  for (let i = 0; i < @ROWS@; i++) {
    rows.push(`<tr><td><input type=checkbox></td><td>${view} ${n}.${i}</td>` +
              `<td>Subject line of message ${i}, with a preview of its first words</td>` +
              `<td>${i % 28 + 1} Dec</td></tr>`);
  }
  document.getElementById("rows").innerHTML = rows.join("");
}
</script>@DRIVER@</body></html>""".replace("@ROWS@", str(INBOX_ROWS))

EDITOR_PARAGRAPHS = 2000
EDITOR = """<!doctype html><html><head><meta charset="utf-8"><title>Document</title>
<style>body { font: 15px serif; margin: 0; } #doc { max-width: 50em; margin: 2em auto; }
#outline { display: none; }</style></head>
<body><div id="outline"></div><div id="doc" contenteditable="true">""" + "".join(
    f"<p>Paragraph {i}: an ordinary sentence of a long document, with <b>some</b> "
    f"<i>formatting</i> and enough words to wrap over more than one line in the window.</p>"
    for i in range(EDITOR_PARAGRAPHS)) + """</div>
<script>
// Alternates the document and an outline of it; in the document, types a line at the end.
function showView(n) {
  const doc = document.getElementById("doc"), outline = document.getElementById("outline");
  if (n % 2) {
    outline.style.display = "none";
    doc.style.display = "";
    doc.focus();
    const range = document.createRange();
    range.selectNodeContents(doc.lastElementChild);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    document.execCommand("insertText", false, ` typed ${n}`);
  } else {
    outline.textContent = "";
    for (const p of doc.querySelectorAll("p")) {
      if (outline.childElementCount < 200) outline.append(p.textContent.slice(0, 40), " / ");
    }
    doc.style.display = "none";
    outline.style.display = "";
  }
}
</script>@DRIVER@</body></html>"""

PAGES = {"inbox": INBOX, "editor": EDITOR}
DOWNLOAD_BYTES = 4 * 1024 * 1024


def chromium_argv(binary):
    # The profile goes to the fresh home's XDG_CONFIG_HOME, new for every run.
    argv = [binary, "--app=" + db.ORIGIN, "--disable-gpu", "--no-first-run",
            "--no-default-browser-check", "--password-store=basic"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # chromium refuses to start as root otherwise
    return argv


def wait_event(server, since, name, timeout):
    deadline = time.monotonic() + timeout
    index = since
    while True:
        report = server.wait_report(index, max(0.0, deadline - time.monotonic()))
        if report is None:
            raise SystemExit(f"no '{name}' report within {timeout:.0f} s")
        if report[1].get("event") == name:
            return report
        index += 1


def one_run(server, launch, use_seconds):
    since = len(server.reports)
    server.close_gate()
    program = launch()
    try:
        load = wait_event(server, since, "load", 120)
        paint = wait_event(server, since, "paint", 120)
        time.sleep(SETTLE_SECONDS)
        pss_load, uss_load = program.memory_kib()
        processes = len(program.session())
        server.open_gate()
        used = wait_event(server, since, "used", use_seconds + 300)
        time.sleep(SETTLE_SECONDS)
        pss_use, uss_use = program.memory_kib()
        saved = sorted(str(f.relative_to(program.home.name)) for f in
                       Path(program.home.name).rglob("download*.bin")
                       if f.stat().st_size == DOWNLOAD_BYTES)
    finally:
        program.stop()
    return {"load": load[0] - program.started, "paint": paint[0] - program.started,
            "pss_load": pss_load, "pss_use": pss_use, "uss_load": uss_load, "uss_use": uss_use,
            "processes": processes,
            "used": {**used[1], "saved": saved}}


def main():
    db.require_desktop()
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    use_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 600
    calls = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    pages = sys.argv[5].split(",") if len(sys.argv) > 5 else list(PAGES)
    kinds = {"shell": lambda: db.shell(build), "baseline": lambda: db.baseline(build)}
    chromium = shutil.which("chromium")
    if chromium:
        kinds["chromium"] = lambda: db.Program(chromium_argv(chromium))
    else:
        print("chromium is not installed (bench/peers/setup.sh installs it): its column is "
              "skipped", flush=True)
    server = db.PageServer()
    driver = DRIVER.replace("@USE_MS@", str(int(use_seconds * 1000))).replace("@CALLS@",
                                                                            str(calls))
    summary = {}
    for page in pages:
        html = PAGES[page]
        server.serve_html(html.replace("@DRIVER@", driver))
        server.pages["/download.bin"] = ("application/octet-stream", bytes(DOWNLOAD_BYTES))
        results = {name: [] for name in kinds}
        names = list(kinds)
        for i in range(rounds):
            order = names[i % len(names):] + names[:i % len(names)]
            for name in order:
                r = one_run(server, kinds[name], use_seconds)
                results[name].append(r)
                print(f"{page} round {i + 1} {name:8s} load {r['load'] * 1000:7.1f} ms  "
                      f"paint {r['paint'] * 1000:7.1f} ms  Pss after load "
                      f"{r['pss_load'] / 1024:6.1f} MiB, after use {r['pss_use'] / 1024:6.1f} MiB "
                      f"(private {r['uss_load'] / 1024:.1f}, {r['uss_use'] / 1024:.1f}) "
                      f"({r['processes']} processes; {r['used']})", flush=True)
        summary[page] = {name: {key: db.median([r[key] for r in runs])
                                for key in ("load", "paint", "pss_load", "pss_use", "uss_load", "uss_use")}
                         for name, runs in results.items()}
    server.close()
    report(summary, rounds, use_seconds)


def report(summary, rounds, use_seconds):
    print(f"\nmedians over {rounds} rounds; use period {use_seconds:.0f} s")
    for page, by_name in summary.items():
        print(f"\n{page}")
        print(f"  {'':9s} {'load ms':>9s} {'paint ms':>9s} {'Pss load':>10s} {'Pss use':>10s}"
              f" {'USS load':>10s} {'USS use':>10s}")
        for name, m in by_name.items():
            print(f"  {name:9s} {m['load'] * 1000:9.1f} {m['paint'] * 1000:9.1f} "
                  f"{m['pss_load'] / 1024:9.1f}M {m['pss_use'] / 1024:9.1f}M "
                  f"{m['uss_load'] / 1024:9.1f}M {m['uss_use'] / 1024:9.1f}M")
        shell = by_name["shell"]
        print(f"  shell's Pss after use / after load: {shell['pss_use'] / shell['pss_load']:.3f}")
        for peer in ("baseline", "chromium"):
            if peer not in by_name:
                continue
            m = by_name[peer]
            print(f"  shell / {peer:8s}  load {shell['load'] / m['load']:.3f}  "
                  f"paint {shell['paint'] / m['paint']:.3f}  "
                  f"Pss after load {shell['pss_load'] / m['pss_load']:.3f}  "
                  f"Pss after use {shell['pss_use'] / m['pss_use']:.3f}  "
                  f"USS after load {shell['uss_load'] / m['uss_load']:.3f}")


if __name__ == "__main__":
    main()
