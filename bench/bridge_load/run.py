#!/usr/bin/env python3
"""Memory under a long run of sequential bridge calls. The page makes CALLS invokes after a
warm-up of CALLS / 10 uncounted ones. The resident memory of the UI process and of WebKit's web
and network processes is read every EVERY calls while the page waits. The baseline, in the same
run, is the bare WebKitGTK script-message round trip of the baseline program, doing as many round
trips.

    tests/e2e/with-desktop.sh python3 bench/bridge_load/run.py BUILD_DIR [RUNS] [CALLS] [EVERY]

The shell's calls cycle through seven invokes that take different roads through the bridge: a
synchronous command, a command that reads the settings file, a command refused from a task off
the main thread (install-update without its argument: no network), a name the access policy
refuses, an event emitted to a listener of the page, and a listen/unlisten pair. Every answer is
checked in the page. The shell runs twice, over the URL scheme and over the message channel (a
Content-Security-Policy that blocks the scheme makes the bridge fall back, as in
invoke_roundtrip).
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

# The page runs WARMUP + CALLS calls. At call WARMUP and every EVERY calls after it, it reports
# {sample: n} and polls /resume-n until the driver has read the memory and served that page.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Bridge load bench</title></head>
<body>@ECHO_CALL@<script>
const WARMUP = @WARMUP@, CALLS = @CALLS@, EVERY = @EVERY@;
let violations = 0;
document.addEventListener("securitypolicyviolation", () => { violations++; });
let wrong = 0, emits = 0, pings = 0, unlisten = null;
const expect = (good) => { if (!good) wrong++; };
let call;
if (window.QuellonDesktop) {
  const D = QuellonDesktop;
  const steps = [
    () => D.invoke("desktop-context").then((v) => expect(v.productName === "Quellon Office")),
    () => D.invoke("get-background-settings").then((v) => expect(typeof v.enabled === "boolean")),
    () => D.invoke("install-update", {}).then(() => expect(false),
      (e) => expect(String(e).startsWith("invalid args `expectedVersion`"))),
    () => D.invoke("no-such-command").then(() => expect(false),
      (e) => expect(e === "Command no-such-command not allowed by ACL")),
    () => { emits++; return D.invoke("event.emit", {event: "bench-ping", payload: 1})
      .then((v) => expect(v === null)); },
    () => D.listen("bench-idle", () => {}).then((f) => { unlisten = f; }),
    () => unlisten().then((v) => expect(v === null)),
  ];
  call = (i) => steps[i % steps.length]();
} else {
  call = () => echoCall().then((v) => expect(v === echoMessage));
}
const report = (value) => fetch("/report", {method: "POST", body: JSON.stringify(value)});
async function sample(n) {
  await report({sample: n});
  for (;;) {
    const r = await fetch("/resume-" + n);
    if (r.status === 200) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
addEventListener("load", async () => {
  if (window.QuellonDesktop) await QuellonDesktop.listen("bench-ping", () => { pings++; });
  for (let i = 0; i < WARMUP; i++) await call(i);
  const warmupViolations = violations;
  let busy = 0;
  for (let done = 0; done < CALLS;) {
    await sample(done);
    const start = performance.now();
    const end = Math.min(CALLS, done + EVERY);
    for (; done < end; done++) await call(WARMUP + done);
    busy += performance.now() - start;
  }
  await sample(CALLS);
  await report({done: true, busy, wrong, emits, pings, warmupViolations, violations,
                bridge: !!window.QuellonDesktop});
});
</script></body></html>"""


def memory_kib(program):
    """Resident memory (VmRSS) of the program's processes, by role."""
    roles = {"ui": 0, "web": 0, "network": 0, "other": 0}
    for pid in program.tree():
        try:
            comm = Path(f"/proc/{pid}/comm").read_text().strip()
            status = Path(f"/proc/{pid}/status").read_text().splitlines()
        except OSError:
            continue
        rss = next((int(line.split()[1]) for line in status if line.startswith("VmRSS:")), 0)
        if pid == program.process.pid:
            roles["ui"] += rss
        elif comm.startswith("WebKitWebProces"):
            roles["web"] += rss
        elif comm.startswith("WebKitNetworkP"):
            roles["network"] += rss
        else:
            roles["other"] += rss
    return roles


def slope_per_10k(samples, role):
    """Least-squares growth of `role` in KiB per 10,000 calls over the samples."""
    xs = [n for n, _ in samples]
    ys = [m[role] for _, m in samples]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return 10000 * sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx


def measure(server, launch, calls):
    since = len(server.reports)
    program = launch()
    samples = []
    try:
        while True:
            report = server.wait_report(since, 900)
            if report is None:
                raise SystemExit("the page went silent for 900 s")
            since += 1
            r = report[1]
            if "sample" in r:
                samples.append((r["sample"], memory_kib(program)))
                server.pages[f"/resume-{r['sample']}"] = ("text/plain", b"go")
            elif r.get("done"):
                break
    finally:
        program.stop()
    return {"rate": calls / (r["busy"] / 1000), "samples": samples, "report": r}


def check(name, m):
    r = m["report"]
    if r["wrong"]:
        raise SystemExit(f"{name}: {r['wrong']} answers were not what the command gives")
    if r["pings"] != r["emits"]:
        raise SystemExit(f"{name}: {r['emits']} events emitted, {r['pings']} heard")
    blocked = r["warmupViolations"] > 0
    if blocked != (name == "shell channel") or r["violations"] != r["warmupViolations"]:
        raise SystemExit(f"{name}: unexpected transport (CSP violations {r['violations']})")
    if (name != "bare message") != r["bridge"]:
        raise SystemExit(f"{name}: the page found the wrong program")


def mib(kib):
    return f"{kib / 1024:7.1f}"


def main():
    db.require_desktop()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
    every = int(sys.argv[4]) if len(sys.argv) > 4 else 10000
    warmup = calls // 10
    html = PAGE.replace("@WARMUP@", str(warmup)).replace("@CALLS@", str(calls))
    html = html.replace("@EVERY@", str(every)).replace("@ECHO_CALL@", db.ECHO_CALL)
    modes = {
        "bare message": (lambda: db.baseline(build, echo=True), {}),
        **db.shell_transports(build),
    }
    server = db.PageServer()
    results = {name: [] for name in modes}
    for i in range(runs):
        for name, (launch, headers) in modes.items():
            server.serve_html(html, headers)
            m = measure(server, launch, calls)
            check(name, m)
            results[name].append(m)
            print(f"run {i + 1} {name}: {m['rate']:.0f} calls/s", flush=True)
            for n, mem in m["samples"]:
                print(f"  after {n:7d} calls  ui {mib(mem['ui'])} MiB  web {mib(mem['web'])} MiB"
                      f"  network {mib(mem['network'])} MiB  other {mib(mem['other'])} MiB",
                      flush=True)
    server.close()

    print(f"\n{calls} sequential calls after {warmup} of warm-up, memory read every {every}")
    for name, ms in results.items():
        rate = db.median([m["rate"] for m in ms])
        print(f"{name}: {rate:.0f} calls/s (median of {len(ms)})")
        for role in ("ui", "web", "network"):
            first = db.median([m["samples"][0][1][role] for m in ms])
            last = db.median([m["samples"][-1][1][role] for m in ms])
            peak = db.median([max(s[1][role] for s in m["samples"]) for m in ms])
            slope = db.median([slope_per_10k(m["samples"], role) for m in ms])
            print(f"  {role:8s} after warm-up {mib(first)} MiB  end {mib(last)} MiB  "
                  f"growth {(last - first) / 1024:+6.1f} MiB  peak {mib(peak)} MiB  "
                  f"trend {slope:+7.0f} KiB per 10k calls")


if __name__ == "__main__":
    main()
