// The page's standard Notification interface, backed by the native notification service.
(function () {
  "use strict";
  if (!window.QuellonDesktop) return;  // a popup, where the bridge stood down
  const invoke = window.QuellonDesktop.invoke;
  let permission = "default";

  class Notification {
    constructor(title, options = {}) {
      this.title = String(title);
      this.body = options.body;
      invoke("notification.notify", { title: this.title, body: options.body, icon: options.icon })
        .catch(() => {});
    }
    static get permission() {
      return permission;
    }
    static requestPermission() {
      return invoke("notification.request_permission").then((answer) => {
        permission = answer;
        return answer;
      });
    }
  }

  Object.defineProperty(window, "Notification", { value: Notification, writable: false });
  invoke("notification.is_permission_granted").then(
    (granted) => { permission = granted ? "granted" : "default"; },
    () => {});
})();
