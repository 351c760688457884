#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/gtk/dbus/dbus_object.h"

namespace quellon::backend {

// "/" followed by the identifier with "." as "/" and "-" as "_": the object path that desktops
// expect for an application named by its identifier.
std::string application_object_path(const std::string& identifier);

// The application's org.freedesktop.Application object on the session bus, under the bus name
// equal to the identifier. Open passes its URIs to its handler; Activate (a launcher starting the
// running application again) calls its handler with the activation token or startup id from its
// platform data; ActivateAction("quit") (the desktop entry's quit action) calls its quit handler,
// other actions do nothing. Handlers run on the main thread. Without a session
// bus, or while another process owns the name, nothing arrives. Construct and destroy on the main
// thread.
class ApplicationBus {
 public:
  using OpenHandler = std::function<void(const std::vector<std::string>& uris)>;
  using ActivateHandler = std::function<void(std::optional<std::string> activation_token)>;
  using QuitHandler = std::function<void()>;

  ApplicationBus(const std::string& identifier, OpenHandler on_open, ActivateHandler on_activate,
                 QuitHandler on_quit);
  ~ApplicationBus();
  ApplicationBus(const ApplicationBus&) = delete;
  ApplicationBus& operator=(const ApplicationBus&) = delete;

 private:
  static void on_bus_acquired(GDBusConnection* connection, const gchar* name, gpointer self);
  // The methods of org.freedesktop.Application. Each answers the call before the page hears of
  // it: the caller never waits on the page.
  void activate(GVariant* parameters, GDBusMethodInvocation* invocation);
  void open(GVariant* parameters, GDBusMethodInvocation* invocation);
  void activate_action(GVariant* parameters, GDBusMethodInvocation* invocation);

  std::string object_path_;
  OpenHandler on_open_;
  ActivateHandler on_activate_;
  QuitHandler on_quit_;
  std::unique_ptr<DbusObject> object_;
  guint owner_ = 0;
};

}  // namespace quellon::backend
