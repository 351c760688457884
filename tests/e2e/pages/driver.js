// Runs the code that the test server hands out and posts each outcome back.
(function () {
  "use strict";
  const post = (path, value) =>
    fetch(path, { method: "POST", body: JSON.stringify(value) });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  window.report = (value) => post("/report", value === undefined ? null : value);

  // Posts `body` until the server has it and returns its answer: a hello lost on the way would
  // leave this page without work, an outcome lost its job without an answer. Either may arrive
  // twice; the server takes each once.
  async function deliver(path, body) {
    for (;;) {
      try {
        const response = await fetch(path, { method: "POST", body });
        if (response.ok) return await response.text();
      } catch (_) {
        // the connection failed; try again
      }
      await pause(200);
    }
  }

  async function loop(page) {
    for (;;) {
      let job;
      try {
        const response = await fetch("/next?page=" + page);
        if (response.status !== 200) continue;
        job = await response.json();
      } catch (_) {
        await pause(200);
        continue;
      }
      let outcome;
      try {
        const value = await new Function("return (async () => {" + job.code + "\n})();")();
        outcome = JSON.stringify({ id: job.id, ok: true, value: value === undefined ? null : value });
      } catch (error) {
        const reason = error instanceof Error ? String(error) : error;
        try {
          outcome = JSON.stringify({ id: job.id, ok: false, value: reason });
        } catch (_) {
          outcome = JSON.stringify({ id: job.id, ok: false, value: String(reason) });
        }
      }
      await deliver("/result", outcome);
    }
  }

  // The page's own name, so that a hello that arrives twice counts once.
  const name = String(Math.random()).slice(2) + "-" + Date.now();
  deliver("/hello", JSON.stringify(name)).then((page) => loop(page));
})();
