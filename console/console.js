// The bridge console: one control per command of window.QuellonDesktop, listeners for the four
// events the shell sends, the platform operations the access policy refuses, and a log of every
// call and event. Plain script, no build step; read it as a reference for calling the shell.
(function () {
  "use strict";

  const bridge = window.QuellonDesktop;
  const ALLOWED_ORIGINS = ["https://office.quellon.com", "http://localhost:3002"];
  const LOG_LIMIT = 500;
  const ARM_MILLISECONDS = 5000;

  // ---------------------------------------------------------------------------------------------
  // Small DOM helpers.

  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes || {})) {
      if (value === false || value === null || value === undefined) continue;
      if (name === "text") node.textContent = value;
      else if (name in node && typeof value !== "string") node[name] = value;
      else node.setAttribute(name, value === true ? "" : value);
    }
    for (const child of children) if (child !== null && child !== undefined) node.append(child);
    return node;
  }

  function clock(date) {
    const pad = (n, width) => String(n).padStart(width, "0");
    return pad(date.getHours(), 2) + ":" + pad(date.getMinutes(), 2) + ":" +
           pad(date.getSeconds(), 2) + "." + pad(date.getMilliseconds(), 3);
  }

  // What a value looks like in the log: JSON exactly as received (strings keep their quotes, so
  // a string result and an object result look different), functions and errors by name.
  function show(value) {
    if (value === undefined) return "undefined";
    if (typeof value === "function") return "function " + (value.name || "(anonymous)");
    if (value instanceof Error) return value.name + ": " + value.message;
    try {
      return JSON.stringify(value, null, 2);
    } catch (_) {
      return String(value);
    }
  }

  function duration(milliseconds) {
    return (milliseconds < 10 ? milliseconds.toFixed(1) : String(Math.round(milliseconds))) + " ms";
  }

  function bytes(count) {
    if (count < 1024) return count + " B";
    if (count < 1024 * 1024) return (count / 1024).toFixed(1) + " KiB";
    return (count / (1024 * 1024)).toFixed(1) + " MiB";
  }

  // ---------------------------------------------------------------------------------------------
  // The log, newest first. Every value block has dir="auto", so a Persian message reads
  // right-to-left while JSON objects stay left-to-right.

  const logList = document.getElementById("log");

  // Persian text is set in a proportional face: monospace faces join its letters poorly and may
  // draw the zero-width non-joiner.
  const PERSIAN = /[\u0600-\u06FF]/;

  function valueBlock(label, text, className) {
    return el("div", { class: "entry-field " + (className || "") },
              el("span", { class: "label", text: label }),
              el("pre", { class: PERSIAN.test(text) ? "value persian" : "value", dir: "auto",
                          text }));
  }

  function addEntry(kind, name, fields) {
    const state = el("span", { class: "state" });
    const time = el("span", { class: "duration" });
    const entry = el("li", { class: "entry " + kind, dir: "auto" },
                     el("div", { class: "entry-head" },
                        el("time", { text: clock(new Date()) }),
                        el("span", { class: "badge", text: kind }),
                        el("code", { class: "name", text: name }),
                        state, time),
                     ...fields);
    logList.prepend(entry);
    while (logList.children.length > LOG_LIMIT) logList.lastElementChild.remove();
    return { entry, state, time };
  }

  // Runs `start` (which returns a promise or throws) and logs the call, its arguments, its
  // outcome and how long it took. Resolves or rejects like the call itself.
  function logged(name, args, start) {
    const fields = [valueBlock("arguments", args === undefined ? "none" : show(args), "args")];
    const { entry, state, time } = addEntry("call", name, fields);
    entry.classList.add("pending");
    state.textContent = "pending";
    const began = performance.now();
    let promise;
    try {
      promise = Promise.resolve(start());
    } catch (error) {
      promise = Promise.reject(error);
    }
    const settle = (ok, value) => {
      entry.classList.remove("pending");
      entry.classList.add(ok ? "resolved" : "rejected");
      state.textContent = ok ? "resolved" : "rejected";
      time.textContent = duration(performance.now() - began);
      entry.append(valueBlock(ok ? "result" : "rejection", show(value), "outcome"));
    };
    return promise.then(
      (value) => { settle(true, value); return value; },
      (reason) => { settle(false, reason); throw reason; });
  }

  function missingBridge() {
    return Promise.reject(new Error(
      "window.QuellonDesktop is missing: this page is not running inside the shell"));
  }

  // A command through the public entry point. Commands without arguments are called without
  // them, as a page would.
  function invoke(command, args) {
    return logged(command, args, () => {
      if (!bridge) return missingBridge();
      return args === undefined ? bridge.invoke(command) : bridge.invoke(command, args);
    });
  }

  document.getElementById("clear-log").addEventListener("click", () => logList.replaceChildren());

  // ---------------------------------------------------------------------------------------------
  // Commands.

  const forms = {};

  function field(form, key) {
    return form.elements.namedItem(key);
  }

  function textField(key, label, value) {
    return { key, label, type: "text", value };
  }

  function showBackground(settings) {
    if (settings && typeof settings.enabled === "boolean")
      field(forms["set-background-enabled"], "enabled").checked = settings.enabled;
  }

  const COMMANDS = [
    {
      name: "desktop-context",
      about: "The build: product name, version, environment, update channel, signing.",
    },
    {
      name: "get-background-settings",
      about: "Background mode: with it on, closing the window hides it to the tray.",
      then: showBackground,
    },
    {
      name: "set-background-enabled",
      about: "Writes the background-mode flag; answers the settings as written.",
      fields: [{ key: "enabled", label: "enabled", type: "checkbox", value: true }],
      then: showBackground,
    },
    {
      name: "open-external-url",
      about: "Hands a URL to the system (browser, mail, phone…). " +
             "Addresses on quellon.com are refused.",
      fields: [textField("url", "url", "https://example.com/")],
    },
    {
      name: "show-native-notification",
      about: "Posts a desktop notification; a click on it sends desktop-notification-link.",
      fields: [
        textField("notificationId", "notificationId", "console-1"),
        textField("title", "title", "Quellon Office"),
        textField("body", "body", "A notification from the bridge console"),
        textField("link", "link (empty: null)", "/notifications"),
      ],
      args: (values) => ({
        request: {
          notificationId: values.notificationId,
          title: values.title,
          body: values.body,
          link: values.link === "" ? null : values.link,
        },
      }),
    },
    {
      name: "check-for-update",
      about: "Asks the update server; answers UpdateInfo, or null when nothing newer exists.",
      then: (info) => {
        if (!info || typeof info.version !== "string") return;
        field(forms["install-update"], "expectedVersion").value = info.version;
        document.getElementById("prefill-note").textContent =
          "prefilled from the check at " + clock(new Date());
      },
    },
    {
      name: "install-update",
      about: "Checks again, downloads with progress events, verifies and restarts. " +
             "It answers only when it fails.",
      fields: [textField("expectedVersion", "expectedVersion", "")],
      extra: () => el("div", { class: "progress" },
                      el("small", { id: "prefill-note", class: "hint" }),
                      el("progress", { id: "update-progress", hidden: true }),
                      el("small", { id: "update-progress-text" })),
    },
    {
      name: "quit-application",
      about: "Ends the shell with exit code 0. Asks for a second click first.",
      confirm: true,
    },
  ];

  function valuesOf(form, fields) {
    const values = {};
    for (const item of fields) {
      const input = field(form, item.key);
      values[item.key] = item.type === "checkbox" ? input.checked : input.value;
    }
    return values;
  }

  function fieldRow(item) {
    const input = item.type === "checkbox"
      ? el("input", { type: "checkbox", name: item.key, checked: item.value === true })
      : el("input", { type: "text", name: item.key, value: item.value, dir: "auto",
                      spellcheck: "false", autocomplete: "off" });
    return el("label", { class: "field " + item.type }, el("span", { text: item.label }), input);
  }

  // A two-step button: armed and confirmed in place, without a modal dialog.
  function armable(button, onConfirmed) {
    const idleText = button.textContent;
    const cancel = el("button", { type: "button", class: "cancel", hidden: true, text: "Cancel" });
    let timer = null;
    const disarm = () => {
      clearTimeout(timer);
      button.classList.remove("armed");
      button.textContent = idleText;
      cancel.hidden = true;
    };
    cancel.addEventListener("click", disarm);
    return {
      cancel,
      press() {
        if (!button.classList.contains("armed")) {
          button.classList.add("armed");
          button.textContent = "Click again to quit";
          cancel.hidden = false;
          timer = setTimeout(disarm, ARM_MILLISECONDS);
          return;
        }
        disarm();
        onConfirmed();
      },
    };
  }

  function commandCard(command) {
    const fields = command.fields || [];
    const title = el("h3", { id: "command-" + command.name }, el("code", { text: command.name }));
    const button = el("button", { type: "submit", text: "Invoke" });
    const form = el("form", { class: "card", "data-command": command.name,
                              "aria-labelledby": title.id },
                    title,
                    el("p", { class: "about", text: command.about }),
                    ...fields.map(fieldRow),
                    command.extra ? command.extra() : null,
                    el("div", { class: "actions" }, button));
    const run = () => {
      const values = valuesOf(form, fields);
      const args = command.args ? command.args(values) : fields.length ? values : undefined;
      invoke(command.name, args).then((result) => command.then && command.then(result),
                                      () => {});
    };
    const twoStep = command.confirm ? armable(button, run) : null;
    if (twoStep) button.after(twoStep.cancel);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      if (twoStep) twoStep.press();
      else run();
    });
    forms[command.name] = form;
    return form;
  }

  const commandList = document.getElementById("commands");
  for (const command of COMMANDS) commandList.append(commandCard(command));

  // ---------------------------------------------------------------------------------------------
  // Events, subscribed once at load.

  function showProgress(progress) {
    const bar = /** @type {HTMLProgressElement} */ (document.getElementById("update-progress"));
    const text = document.getElementById("update-progress-text");
    if (!progress || typeof progress.downloaded !== "number") return;
    bar.hidden = false;
    if (typeof progress.total === "number" && progress.total > 0) {
      bar.max = progress.total;
      bar.value = Math.min(progress.downloaded, progress.total);
      text.textContent = bytes(progress.downloaded) + " of " + bytes(progress.total);
    } else {
      bar.removeAttribute("value");  // indeterminate: the server sent no length
      text.textContent = bytes(progress.downloaded) + " (total unknown)";
    }
  }

  const EVENTS = [
    { name: "desktop-update-progress", payload: "UpdateProgress {downloaded, total}",
      then: showProgress },
    { name: "desktop-notification-link", payload: "in-app link (string)" },
    { name: "tray-check-update", payload: "null: call check-for-update now" },
    { name: "deep-link://new-url", payload: "array of URL strings" },
  ];

  const eventRows = document.querySelector("#events tbody");
  for (const item of EVENTS) {
    const status = el("td", { class: "subscription", text: "subscribing…" });
    const count = el("td", { class: "count", text: "0" });
    eventRows.append(el("tr", { "data-event": item.name },
                        el("td", {}, el("code", { text: item.name }),
                           el("div", { class: "hint", text: item.payload })),
                        status, count));
    let received = 0;
    const handler = (record) => {
      received += 1;
      count.textContent = String(received);
      addEntry("event", record.event, [
        valueBlock("listener id", show(record.id), "args"),
        valueBlock("payload", show(record.payload), "outcome"),
      ]);
      if (item.then) item.then(record.payload);
    };
    logged("listen", { event: item.name }, () => bridge ? bridge.listen(item.name, handler)
                                                        : missingBridge())
      .then(() => {
        status.textContent = "listening";
        status.className = "subscription ok";
      }, (reason) => {
        status.textContent = "refused: " + show(reason);
        status.className = "subscription failed";
        status.dir = "auto";
      });
  }

  // ---------------------------------------------------------------------------------------------
  // Platform operations the page is not granted.

  const REFUSED = [
    { label: "QuellonDesktop.window.setTitle", args: { title: "Bridge console" },
      call: (args) => bridge.window.setTitle(args) },
    { label: "QuellonDesktop.dialog.message", args: { message: "Hello" },
      call: (args) => bridge.dialog.message(args) },
    { label: "QuellonDesktop.notification.notify",
      args: { title: "Hello", body: "from the console" },
      call: (args) => bridge.notification.notify(args) },
    { label: "QuellonDesktop.updater.check", args: undefined, call: () => bridge.updater.check() },
    { label: "QuellonDesktop.windowState.filename", args: undefined,
      call: () => bridge.windowState.filename() },
    { label: "QuellonDesktop.deepLink.getCurrent", args: undefined,
      call: () => bridge.deepLink.getCurrent() },
  ];

  const refusedList = document.getElementById("refused");
  for (const operation of REFUSED) {
    const button = el("button", { type: "button", "data-operation": operation.label },
                      el("code", { text: operation.label + "()" }));
    button.addEventListener("click", () => {
      logged(operation.label, operation.args,
             () => bridge ? operation.call(operation.args) : missingBridge()).catch(() => {});
    });
    refusedList.append(button);
  }

  // ---------------------------------------------------------------------------------------------
  // Where this page runs.

  const status = document.getElementById("bridge-status");
  if (!bridge) {
    status.textContent = "window.QuellonDesktop is missing: this page is not running inside the " +
                         "shell's main window, so every call below fails.";
    status.classList.add("warning");
  } else if (!ALLOWED_ORIGINS.includes(window.location.origin)) {
    status.textContent = "Origin " + window.location.origin + " is not allowed to call the " +
                         "shell: every call is refused (allowed: " + ALLOWED_ORIGINS.join(", ") +
                         ").";
    status.classList.add("warning");
  } else {
    status.textContent = "Connected: window.QuellonDesktop is present on " +
                         window.location.origin + ".";
    status.classList.add("ok");
  }
})();
