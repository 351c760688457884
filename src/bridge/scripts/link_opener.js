// Links meant for a new window (target="_blank", or Ctrl or Shift held) open in the system's
// handler instead of navigating the main window.
(function () {
  "use strict";
  if (!window.QuellonDesktop) return;  // a popup, where the bridge stood down
  const invoke = window.QuellonDesktop.invoke;
  const handled = new Set(["http:", "https:", "mailto:", "tel:"]);

  function anchorOf(event) {
    for (const node of event.composedPath()) {
      if (node instanceof HTMLAnchorElement && node.getAttribute("href")) return node;
    }
    return null;
  }

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = anchorOf(event);
    if (!anchor) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch (_) {
      return;
    }
    if (!handled.has(url.protocol)) return;
    event.preventDefault();
    invoke("opener.open_url", { url: url.href });
  });
})();
