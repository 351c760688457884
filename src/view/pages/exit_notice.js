// The shell is about to end: the page hears what a browser tab says when it goes away, so that
// its last edits can leave (sendBeacon, fetch with keepalive) before the process ends.
(() => {
  if (document.visibilityState !== "hidden") {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  }
  window.dispatchEvent(new PageTransitionEvent("pagehide", { persisted: false }));
})();
