// Native dialogs in place of the page's alert and confirm.
(function () {
  "use strict";
  const invoke = window.QuellonDesktop.invoke;
  window.alert = function (message) {
    invoke("dialog.message", { message: String(message === undefined ? "" : message) })
      .catch(() => {});
  };
  window.confirm = function (message) {
    return invoke("dialog.confirm", { message: String(message === undefined ? "" : message) });
  };
})();
