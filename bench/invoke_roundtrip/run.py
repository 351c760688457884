#!/usr/bin/env python3
"""Round trip of one bridge call ("desktop-context") through each transport of the shell, against
the bare WebKitGTK round trips of the baseline program (a script message answered by evaluating
a script, and a POST to the private URL scheme answered by the scheme handler), measured in the page with
performance.now() over sequential calls. The engine coarsens performance.now() to 1 ms, so the
median latency is taken over the mean of blocks of BLOCK calls, the 99th percentile over single
calls (1 ms grain).

    tests/e2e/with-desktop.sh python3 bench/invoke_roundtrip/run.py BUILD_DIR [RUNS] [CALLS]

The message channel is forced with a Content-Security-Policy that blocks the private URL scheme
(connect-src 'self'): the bridge's first fetch is refused and it falls back for the page's life.
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
import desktop_bench as db  # noqa: E402

WARMUP = 100
BLOCK = 10

# `call` does one round trip. The page times CALLS sequential ones after a warm-up and reports the
# latencies; `violations` counts the requests the CSP refused (the fallback happens in warm-up).
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Invoke bench</title></head>
<body>@ECHO_CALL@<script>
let violations = 0;
document.addEventListener("securitypolicyviolation", () => { violations++; });
const CALLS = @CALLS@;
let call;
if (window.QuellonDesktop) {
  call = () => QuellonDesktop.invoke("desktop-context");
} else if (location.search === "?scheme") {
  // The bridge's POST, with its headers and its reading of the answer.
  const headers = {"Content-Type": "application/json", "Quellon-Invoke-Key": "x".repeat(20)};
  call = () => fetch("quellon-ipc://localhost/desktop-context",
                     {method: "POST", body: JSON.stringify({}), headers})
    .then((response) => { response.headers.get("Quellon-Ok"); return response.text(); })
    .then((text) => JSON.parse(text));
} else {
  call = echoCall;
}
addEventListener("load", async () => {
  for (let i = 0; i < @WARMUP@; i++) await call();
  const warmupViolations = violations;
  // performance.now() is coarsened to 1 ms here: single calls give the tail, blocks of BLOCK
  // calls give the typical latency at a finer grain.
  const latencies = new Array(CALLS);
  const blocks = [];
  await fetch("/mark", {method: "POST"});
  const start = performance.now();
  let blockStart = start;
  for (let i = 0; i < CALLS; i++) {
    const t = performance.now();
    await call();
    const end = performance.now();
    latencies[i] = end - t;
    if ((i + 1) % @BLOCK@ === 0) { blocks.push((end - blockStart) / @BLOCK@); blockStart = end; }
  }
  const total = performance.now() - start;
  await fetch("/mark", {method: "POST"});
  const sample = await call();
  fetch("/report", {method: "POST", body: JSON.stringify({total, latencies, blocks, warmupViolations,
    violations, bridge: !!window.QuellonDesktop, sample})});
});
</script></body></html>"""


def measure(server, launch, calls):
    since = len(server.reports)
    program = launch()
    cpu = []
    server.on_mark = lambda: cpu.append(program.cpu_seconds())
    try:
        report = server.wait_report(since, 120)
    finally:
        server.on_mark = None
        program.stop()
    if report is None:
        raise SystemExit("the page reported nothing within 120 s")
    r = report[1]
    lat = r["latencies"]
    return {"rate": calls / (r["total"] / 1000), "median": db.median(r["blocks"]),
            "cpu_us": (cpu[1] - cpu[0]) / calls * 1e6,
            "p99": db.percentile(lat, 0.99), "violations": r["violations"],
            "warmupViolations": r["warmupViolations"], "sample": r["sample"]}


def main():
    db.require_desktop()
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    html = PAGE.replace("@CALLS@", str(calls)).replace("@WARMUP@", str(WARMUP))
    html = html.replace("@BLOCK@", str(BLOCK)).replace("@ECHO_CALL@", db.ECHO_CALL)
    modes = {
        "bare message": (lambda: db.baseline(build, echo=True), {}),
        "bare scheme": (lambda: db.baseline(build, echo=True, query="?scheme"), {}),
        **db.shell_transports(build),
    }
    server = db.PageServer()
    results = {name: [] for name in modes}
    for i in range(runs):
        for name, (launch, headers) in modes.items():
            server.serve_html(html, headers)
            m = measure(server, launch, calls)
            if name.startswith("shell") and not isinstance(m["sample"], dict):
                raise SystemExit(f"{name}: desktop-context answered {m['sample']!r}")
            # The fallback must have happened in warm-up, and only there; none without the CSP.
            blocked = m["warmupViolations"] > 0
            if blocked != (name == "shell channel") or m["violations"] != m["warmupViolations"]:
                raise SystemExit(f"{name}: unexpected transport (CSP violations {m['violations']})")
            results[name].append(m)
            print(f"run {i + 1} {name:14s} {m['rate']:8.0f} calls/s  median {m['median']:.3f} ms"
                  f"  p99 {m['p99']:.3f} ms  CPU {m['cpu_us']:.0f} us/call", flush=True)
    server.close()

    def medians(key):
        return {name: db.median([m[key] for m in ms]) for name, ms in results.items()}

    rates, cpus = medians("rate"), medians("cpu_us")
    print(f"\nmedians over {runs} runs of {calls} sequential calls")
    for name, ms in results.items():
        rate = rates[name]
        print(f"  {name:14s} {rate:8.0f} calls/s  median {db.median([m['median'] for m in ms]):.3f}"
              f" ms  p99 {db.median([m['p99'] for m in ms]):.3f} ms"
              f"  vs bare message {rate / rates['bare message']:.3f}"
              f"  vs bare scheme {rate / rates['bare scheme']:.3f}")
    # CPU time of the process tree per call: what each round trip costs, which a loaded machine
    # changes far less than it changes the rate. As a ratio like the rate's (baseline over this).
    print("\nCPU time of the process tree per call, and the baseline's over it")
    if not all(cpus.values()):
        # The kernel counts CPU time in clock ticks; a short run can show none.
        print("  too few calls for the process times to show them")
        return
    for name, cpu in cpus.items():
        print(f"  {name:14s} {cpu:6.0f} us  bare message {cpus['bare message'] / cpu:.3f}"
              f"  bare scheme {cpus['bare scheme'] / cpu:.3f}")


if __name__ == "__main__":
    main()
