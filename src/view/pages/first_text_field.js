// Tells the shell once, when a field the user types words into first takes the focus in this
// document, so that it reads the spelling dictionaries then rather than at start. Runs in a
// script world of its own: the page neither sees it nor can stop it.
(() => {
  const typedInto = (element) =>
    element.spellcheck &&
    (element.isContentEditable ||
      element.localName === "textarea" ||
      (element.localName === "input" && (element.type === "text" || element.type === "search")));
  const onFocus = (event) => {
    // The field itself, also inside a shadow tree, not the host the event is retargeted to.
    if (!typedInto(event.composedPath()[0])) return;
    removeEventListener("focusin", onFocus, true);
    webkit.messageHandlers.quellonFirstTextField.postMessage(null);
  };
  addEventListener("focusin", onFocus, true);
})();
