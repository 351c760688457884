// The web bridge, injected at document start into the top frame of every page of the main
// window. The invoke key lives only in this closure: no function reachable from the page
// contains it in its source text, and no object that carries it inherits from anything the page
// can change (no prototype, so no page-defined getter, setter or toJSON ever sees it).
(function () {
  "use strict";
  // A popup shares the main window's page scripts, as the engine shares them with a view it
  // opens: one with an opener stands the bridge down here, before any page script runs. One
  // without (noopener) cannot be told apart from here; the shell refuses its requests.
  if (window.opener !== null) return;
  const KEY = "@INVOKE_KEY@";
  const SCHEME_BASE = "@SCHEME_BASE@";
  const CHANNEL = "@CHANNEL@";

  // Every built-in the bridge uses, taken before any page script runs: a page that replaces one
  // later changes nothing here.
  const uncurry = Function.prototype.call.bind(Function.prototype.bind, Function.prototype.call);
  const apply = Reflect.apply;
  const ownKeys = Object.keys;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const accessor = (proto, name) => uncurry(Object.getOwnPropertyDescriptor(proto, name).get);
  const fetchOriginal = window.fetch;
  const randomValues = uncurry(crypto.getRandomValues);
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const encode = encodeURIComponent;
  const toText = String;
  const warn = uncurry(console.warn);
  const setTimeoutOriginal = window.setTimeout;
  const PromiseOriginal = Promise;
  const then = uncurry(Promise.prototype.then);
  const MapOriginal = Map;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapHas = uncurry(Map.prototype.has);
  const mapDelete = uncurry(Map.prototype.delete);
  const push = uncurry(Array.prototype.push);
  const shift = uncurry(Array.prototype.shift);
  const indexOf = uncurry(String.prototype.indexOf);
  const slice = uncurry(String.prototype.slice);
  const trim = uncurry(String.prototype.trim);
  const startsWith = uncurry(String.prototype.startsWith);
  const Uint8ArrayOriginal = Uint8Array;
  const Uint32ArrayOriginal = Uint32Array;
  const ArrayBufferOriginal = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const byteLength = accessor(Object.getPrototypeOf(Uint8Array.prototype), "byteLength");
  const responseHeaders = accessor(Response.prototype, "headers");
  const headersGet = uncurry(Headers.prototype.get);
  const responseText = uncurry(Response.prototype.text);
  const responseBytes = uncurry(Response.prototype.arrayBuffer);
  const addListener = uncurry(EventTarget.prototype.addEventListener);
  const isTrusted = (event) => event.isTrusted;  // unforgeable: an own property of every event
  const blockedUri = accessor(SecurityPolicyViolationEvent.prototype, "blockedURI");
  const messageHandlers = window.webkit && window.webkit.messageHandlers;
  const nativeChannel = messageHandlers ? messageHandlers[CHANNEL] : undefined;
  // Its promise settles with the shell's answer, in the document that sent the message and no
  // other.
  const post = nativeChannel ? uncurry(nativeChannel.postMessage) : null;
  // This document's origin as the engine set it ("null" when opaque), read before a page script
  // could replace the property.
  const documentOrigin = toText(self.origin);

  // An object outside the reach of page-defined prototypes.
  function bare() {
    return { __proto__: null };
  }

  // Event handlers by the identifier the shell names them with.
  const handlers = new MapOriginal();
  const queue = [];
  let schemeBlocked = false;
  let schemeRefusedByPolicy = false;
  // Handed to this document by the shell once it has seen the document committed; requests
  // carry it so the shell can tell this document from the one before or after it in the window,
  // and from frames inside it.
  let documentToken = null;

  // The page's content-security policy refuses a request before it leaves the page, and says so
  // with this event before the request fails.
  const schemePrefix = slice(SCHEME_BASE, 0, indexOf(SCHEME_BASE, ":") + 1);
  addListener(window, "securitypolicyviolation", (event) => {
    if (isTrusted(event) && startsWith(toText(blockedUri(event)), schemePrefix)) {
      schemeRefusedByPolicy = true;
    }
  }, true);

  function transportReady() {
    return post !== null && documentToken !== null;
  }

  function registerHandler(handler) {
    const draw = new Uint32ArrayOriginal(1);
    do {
      randomValues(crypto, draw);
    } while (mapHas(handlers, draw[0]));
    mapSet(handlers, draw[0], handler);
    return draw[0];
  }

  function readAnswer(response) {
    const header = headersGet(responseHeaders(response), "Content-Type");
    const full = header === null ? "" : header;
    const end = indexOf(full, ";");
    const type = trim(end < 0 ? full : slice(full, 0, end));
    if (type === "application/json") return then(responseText(response), (text) => parseJson(text));
    if (type === "text/plain") return responseText(response);
    return then(responseBytes(response), (buffer) => new Uint8ArrayOriginal(buffer));
  }

  function byteArray(bytes) {
    const out = [];
    const length = byteLength(bytes);
    for (let i = 0; i < length; i++) out[i] = bytes[i];
    return out;
  }

  // The caller's own header names first, so that the bridge's always win.
  function copyOwn(source, target) {
    if (source === null || (typeof source !== "object" && typeof source !== "function")) return;
    const names = ownKeys(source);
    for (let i = 0; i < names.length; i++) target[names[i]] = source[names[i]];
  }

  function settle(request, ok, value) {
    if (ok) request.resolve(value);
    else request.reject(value);
  }

  function lostAnswer(request) {
    request.reject("Command " + request.cmd + " lost its answer: the request to the shell failed");
  }

  // The shell answers with the outcome's sign and the value's JSON text; a message it drops is
  // settled by the engine with undefined, which is no answer.
  function channelAnswered(request, answer) {
    if (typeof answer !== "string") return;
    settle(request, startsWith(answer, "+"), parseJson(slice(answer, 1)));
  }

  function sendThroughChannel(request) {
    const message = bare();
    message.cmd = request.cmd;
    message.payload = request.isBytes ? byteArray(request.payload) : request.payload;
    message.origin = documentOrigin;
    message.documentToken = documentToken;
    message.invokeKey = KEY;
    then(post(nativeChannel, stringify(message)), (answer) => channelAnswered(request, answer),
      () => lostAnswer(request));
  }

  function sendThroughScheme(request) {
    const headers = bare();
    copyOwn(request.options.headers, headers);
    headers["Content-Type"] = request.isBytes ? "application/octet-stream" : "application/json";
    headers["Quellon-Document"] = documentToken;
    headers["Quellon-Invoke-Key"] = KEY;
    const init = bare();
    init.method = "POST";
    init.body = request.isBytes ? request.payload : stringify(request.payload);
    init.headers = headers;
    then(apply(fetchOriginal, window, [SCHEME_BASE + encode(request.cmd), init]),
      (response) => {
        const ok = headersGet(responseHeaders(response), "Quellon-Ok") === "true";
        return then(readAnswer(response), (value) => settle(request, ok, value));
      },
      // Decided a task later, once a refusal by the policy has been reported.
      () => apply(setTimeoutOriginal, window, [() => schemeFailed(request), 0]));
  }

  // Only a request the policy refused is sent again: any other failure, such as the page being
  // left while the command runs, may come after the shell took the request, and sending it again
  // would run the command twice.
  function schemeFailed(request) {
    if (!schemeRefusedByPolicy) {
      lostAnswer(request);
      return;
    }
    warn(console, "[QuellonDesktop] the bridge's URL scheme is blocked here; using the native " +
         "message channel for the rest of this page's life.");
    schemeBlocked = true;
    sendThroughChannel(request);
  }

  function send(request) {
    if (schemeBlocked) sendThroughChannel(request);
    else sendThroughScheme(request);
  }

  function flushQueue() {
    while (transportReady() && queue.length) send(shift(queue));
  }

  function invoke(cmd, args = {}, options) {
    return new PromiseOriginal((resolve, reject) => {
      const isBuffer = args instanceof ArrayBufferOriginal;
      const isBytes = isBuffer || (isView(args) && args instanceof Uint8ArrayOriginal);
      const request = bare();
      request.cmd = toText(cmd);
      request.resolve = resolve;
      request.reject = reject;
      request.payload = isBuffer ? new Uint8ArrayOriginal(args) : args;
      request.isBytes = isBytes;
      request.options = options || bare();
      if (transportReady() && queue.length === 0) send(request);
      else push(queue, request);
    });
  }

  function withNull(payload) {
    return payload === undefined ? null : payload;
  }

  function listen(event, handler) {
    const handlerId = registerHandler(handler);
    return then(invoke("event.listen", { event, target: { kind: "Any" }, handler: handlerId }),
      (listenerId) => () => {
        mapDelete(handlers, handlerId);
        return invoke("event.unlisten", { event, eventId: listenerId });
      },
      (reason) => {
        mapDelete(handlers, handlerId);
        throw reason;
      });
  }

  function emit(event, payload) {
    return invoke("event.emit", { event, payload: withNull(payload) });
  }

  function emitTo(target, event, payload) {
    return invoke("event.emit_to", { target, event, payload: withNull(payload) });
  }

  // Thin wrappers: every one of them goes through invoke and the shell's access check.
  function operations(service, names) {
    const namespace = {};
    for (let i = 0; i < names.length; i++) {
      const operation = service + "." + names[i][1];
      namespace[names[i][0]] = (args) => invoke(operation, args || {});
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

  // What the shell calls: event delivery and this document's token.
  const internal = freeze({
    event(record, listeners) {
      for (let i = 0; i < listeners.length; i++) {
        const handler = mapGet(handlers, listeners[i][1]);
        if (handler) handler({ event: record.event, id: listeners[i][0], payload: record.payload });
      }
    },
    document(token) {
      documentToken = toText(token);
      flushQueue();
    },
  });

  defineProperty(window, "QuellonDesktop", { value: api, enumerable: true });
  defineProperty(window, "__QUELLON_BRIDGE__", { value: internal });

  // Asks the shell for this document's token; it arrives through internal.document.
  if (post !== null) {
    const hello = bare();
    hello.hello = true;
    hello.invokeKey = KEY;
    post(nativeChannel, stringify(hello));
  }
})();
