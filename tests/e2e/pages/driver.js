// Runs the code that the test server hands out and posts each outcome back.
(function () {
  "use strict";
  const post = (path, value) =>
    fetch(path, { method: "POST", body: JSON.stringify(value) });
  window.report = (value) => post("/report", value === undefined ? null : value);

  async function loop(page) {
    for (;;) {
      let job;
      try {
        const response = await fetch("/next?page=" + page);
        if (response.status !== 200) continue;
        job = await response.json();
      } catch (_) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        continue;
      }
      let outcome;
      try {
        const value = await new Function("return (async () => {" + job.code + "\n})();")();
        outcome = { id: job.id, ok: true, value: value === undefined ? null : value };
      } catch (error) {
        outcome = { id: job.id, ok: false, value: error instanceof Error ? String(error) : error };
      }
      await post("/result", outcome);
    }
  }

  post("/hello", null).then((r) => r.text()).then((page) => loop(page));
})();
