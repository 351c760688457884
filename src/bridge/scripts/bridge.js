// The web bridge, injected at document start into the top frame of every page of the main
// window. The invoke key lives only in this closure: no function reachable from the page
// contains it in its source text.
(function () {
  "use strict";
  const KEY = "@INVOKE_KEY@";
  const SCHEME_BASE = "@SCHEME_BASE@";
  const CHANNEL = "@CHANNEL@";

  // Taken before any page script runs, so a page cannot slip between the bridge and the shell.
  const fetchOriginal = window.fetch.bind(window);
  const randomValues = crypto.getRandomValues.bind(crypto);
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const encode = encodeURIComponent;
  const warn = console.warn.bind(console);
  const setTimeoutOriginal = window.setTimeout.bind(window);
  const setIntervalOriginal = window.setInterval.bind(window);
  const clearIntervalOriginal = window.clearInterval.bind(window);
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;

  const callbacks = new Map();
  const queue = [];
  let schemeBlocked = false;
  let schemeRefusedByPolicy = false;
  let readyTimer = null;

  // The page's content-security policy refuses a request before it leaves the page, and says so
  // with this event before the request fails.
  const schemePrefix = SCHEME_BASE.slice(0, SCHEME_BASE.indexOf(":") + 1);
  window.addEventListener("securitypolicyviolation", (event) => {
    if (event.isTrusted && String(event.blockedURI).startsWith(schemePrefix)) {
      schemeRefusedByPolicy = true;
    }
  }, true);

  function channel() {
    const handlers = window.webkit && window.webkit.messageHandlers;
    return handlers ? handlers[CHANNEL] : undefined;
  }
  const nativeChannel = channel();
  const post = nativeChannel ? nativeChannel.postMessage.bind(nativeChannel) : null;

  function transportReady() {
    return post !== null;
  }

  function randomId() {
    return randomValues(new Uint32Array(1))[0];
  }

  function registerCallback(callback, once) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, { callback, once });
    return id;
  }

  function runCallback(id, value) {
    const entry = callbacks.get(id);
    if (!entry) {
      warn("[QuellonDesktop] dropped an answer for an unknown callback; the page was reloaded " +
           "while a command ran.");
      return;
    }
    if (entry.once) callbacks.delete(id);
    entry.callback(value);
  }

  function readAnswer(response) {
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (type === "application/json") return response.text().then((text) => parseJson(text));
    if (type === "text/plain") return response.text();
    return response.arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }

  function sendThroughChannel(request) {
    post(stringify({
      cmd: request.cmd,
      callback: request.callback,
      error: request.error,
      payload: request.isBytes ? Array.from(request.payload) : request.payload,
      options: Object.assign({}, request.options, { schemeBlocked: true }),
      invokeKey: KEY,
    }));
  }

  function sendThroughScheme(request) {
    const headers = Object.assign({}, (request.options && request.options.headers) || {}, {
      "Content-Type": request.isBytes ? "application/octet-stream" : "application/json",
      "Quellon-Callback": String(request.callback),
      "Quellon-Error": String(request.error),
      "Quellon-Invoke-Key": KEY,
    });
    fetchOriginal(SCHEME_BASE + encode(request.cmd), {
      method: "POST",
      body: request.isBytes ? request.payload : stringify(request.payload),
      headers,
    }).then(
      (response) => {
        const ok = response.headers.get("Quellon-Ok") === "true";
        return readAnswer(response).then((value) =>
          runCallback(ok ? request.callback : request.error, value));
      },
      // Decided a task later, once a refusal by the policy has been reported.
      () => setTimeoutOriginal(() => schemeFailed(request), 0));
  }

  // Only a request the policy refused is sent again: any other failure, such as the page being
  // left while the command runs, may come after the shell took the request, and sending it again
  // would run the command twice.
  function schemeFailed(request) {
    if (!schemeRefusedByPolicy) {
      runCallback(request.error, "Command " + request.cmd + " lost its answer: the request to " +
                  "the shell failed");
      return;
    }
    warn("[QuellonDesktop] the bridge's URL scheme is blocked here; using the native " +
         "message channel for the rest of this page's life.");
    schemeBlocked = true;
    sendThroughChannel(request);
  }

  function send(request) {
    if (schemeBlocked) sendThroughChannel(request);
    else sendThroughScheme(request);
  }

  function flushWhenReady() {
    if (readyTimer !== null) return;
    readyTimer = setIntervalOriginal(() => {
      if (!transportReady()) return;
      clearIntervalOriginal(readyTimer);
      readyTimer = null;
      while (queue.length) send(queue.shift());
    }, 50);
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = registerCallback(resolve, true);
      const error = registerCallback(reject, true);
      // Each call owns both identifiers: whichever fires first retires the other.
      callbacks.get(callback).callback = (value) => { callbacks.delete(error); resolve(value); };
      callbacks.get(error).callback = (value) => { callbacks.delete(callback); reject(value); };
      const isBytes = args instanceof Uint8Array || args instanceof ArrayBuffer;
      const request = {
        cmd: String(cmd),
        callback,
        error,
        payload: args instanceof ArrayBuffer ? new Uint8Array(args) : args,
        isBytes,
        options: options || {},
      };
      if (transportReady() && queue.length === 0) send(request);
      else {
        queue.push(request);
        flushWhenReady();
      }
    });
  }

  function listen(event, handler) {
    const handlerId = registerCallback(handler, false);
    return invoke("event.listen", { event, target: { kind: "Any" }, handler: handlerId }).then(
      (listenerId) => () => {
        callbacks.delete(handlerId);
        return invoke("event.unlisten", { event, eventId: listenerId });
      },
      (reason) => {
        callbacks.delete(handlerId);
        throw reason;
      });
  }

  function emit(event, payload) {
    return invoke("event.emit", { event, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, event, payload) {
    return invoke("event.emit_to",
                  { target, event, payload: payload === undefined ? null : payload });
  }

  // Thin wrappers: every one of them goes through invoke and the shell's access check.
  function operations(service, names) {
    const namespace = {};
    for (const [method, operation] of names) {
      namespace[method] = (args) => invoke(service + "." + operation, args || {});
    }
    return freeze(namespace);
  }

  const api = freeze({
    invoke,
    listen,
    emit,
    emitTo,
    window: operations("window", [["setTitle", "set_title"], ["show", "show"], ["hide", "hide"],
                                  ["close", "close"], ["setFocus", "set_focus"]]),
    dialog: operations("dialog", [["message", "message"], ["confirm", "confirm"]]),
    notification: operations("notification", [["isPermissionGranted", "is_permission_granted"],
                                              ["requestPermission", "request_permission"],
                                              ["notify", "notify"]]),
    opener: operations("opener", [["openUrl", "open_url"]]),
    process: operations("process", [["exit", "exit"], ["restart", "restart"]]),
    updater: operations("updater", [["check", "check"], ["downloadAndInstall", "download_and_install"]]),
    windowState: operations("window_state", [["saveWindowState", "save_window_state"],
                                             ["restoreState", "restore_state"],
                                             ["filename", "filename"]]),
    deepLink: operations("deep_link", [["getCurrent", "get_current"]]),
  });

  // What the shell calls: answers on the native message channel, and event delivery.
  const internal = freeze({
    answer(id, value) {
      runCallback(id, value);
    },
    event(record, listeners) {
      for (const [listenerId, handlerId] of listeners) {
        const entry = callbacks.get(handlerId);
        if (entry) entry.callback({ event: record.event, id: listenerId, payload: record.payload });
      }
    },
  });

  defineProperty(window, "QuellonDesktop", { value: api, enumerable: true });
  defineProperty(window, "__QUELLON_BRIDGE__", { value: internal });
})();
