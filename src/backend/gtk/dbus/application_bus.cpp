/*
 * Puts the application on the session bus so that launchers can activate it, open URIs in it or
 * quit it. The constructor asks for the bus name; once there is a connection, on_bus_acquired
 * exports the object, and each incoming call then goes to the method listed for it. Those methods
 * send the empty reply, unpack the arguments and call the handler given at construction.
 */
#include "backend/gtk/dbus/application_bus.h"

#include "backend/gtk/glib/glib_ptr.h"
#include "common/log.h"

namespace quellon::backend {
namespace {

// The names and argument types here have to agree with the method table in on_bus_acquired: Open
// takes "as" and "a{sv}", so its entry there reads "(asa{sv})".
constexpr const char* kInterfaceXml = R"(
<node>
  <interface name="org.freedesktop.Application">
    <method name="Activate">
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="Open">
      <arg type="as" name="uris" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
    <method name="ActivateAction">
      <arg type="s" name="action_name" direction="in"/>
      <arg type="av" name="parameter" direction="in"/>
      <arg type="a{sv}" name="platform_data" direction="in"/>
    </method>
  </interface>
</node>)";

// The desktop entry's action (Actions=quit).
constexpr const char* kQuitAction = "quit";

// Wayland launchers pass "activation-token", X11 ones "desktop-startup-id".
std::optional<std::string> activation_token(GVariant* platform_data) {
  // The first key with a non-empty string wins. A key that is absent, empty or not a string falls
  // through to the next, and with neither there is no token.
  for (const char* key : {"activation-token", "desktop-startup-id"}) {
    // Borrowed from platform_data, hence the copy into a string on return.
    const gchar* token = nullptr;
    if (g_variant_lookup(platform_data, key, "&s", &token) && token[0] != '\0')
      return std::string(token);
  }
  return std::nullopt;
}

void log_call(const char* method, GDBusMethodInvocation* invocation) {
  log::debug(QUELLON_LOG_DOMAIN, [&] {
    const char* sender = g_dbus_method_invocation_get_sender(invocation);
    return std::string("org.freedesktop.Application.") + method + " called by " +
           (sender ? sender : "(no sender)");
  });
}

}  // namespace

// Turns "org.example.my-app" into "/org/example/my_app". Other characters are copied unchecked, so
// the identifier must otherwise hold only what an object path allows.
std::string application_object_path(const std::string& identifier) {
  std::string path = "/";
  for (char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

// With no owner flags, a request for a name that another process holds waits in the bus's queue,
// so the name may become ours later.
ApplicationBus::ApplicationBus(const std::string& identifier, OpenHandler on_open,
                               ActivateHandler on_activate, QuitHandler on_quit)
    : object_path_(application_object_path(identifier)),
      on_open_(std::move(on_open)),
      on_activate_(std::move(on_activate)),
      on_quit_(std::move(on_quit)) {
  // Callbacks arrive through the main loop. Without a bus the name is simply never ours.
  owner_ = g_bus_own_name(G_BUS_TYPE_SESSION, identifier.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                          &ApplicationBus::on_bus_acquired, nullptr, nullptr, this, nullptr);
}

// Gives the name up before the members, and with them the exported object and the handlers, are
// destroyed.
ApplicationBus::~ApplicationBus() {
  if (owner_ != 0) g_bus_unown_name(owner_);
}

// Runs before the name is requested, so the object is already there when the first call addressed
// to the name comes in.
void ApplicationBus::on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer self) {
  auto* bus = static_cast<ApplicationBus*>(self);
  if (bus->object_) return;
  // Not exported: nothing arrives, as without a bus.
  auto exported = DbusObject::export_object(
      connection, bus->object_path_.c_str(), kInterfaceXml,
      dbus_methods(bus, {
                            {"Activate", "(a{sv})", &ApplicationBus::activate},
                            {"Open", "(asa{sv})", &ApplicationBus::open},
                            {"ActivateAction", "(sava{sv})", &ApplicationBus::activate_action},
                        }));
  if (exported.ok()) bus->object_ = std::move(*exported);
}

void ApplicationBus::activate(GVariant* parameters, GDBusMethodInvocation* invocation) {
  log_call("Activate", invocation);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  GVariantPtr platform_data(g_variant_get_child_value(parameters, 0));
  on_activate_(activation_token(platform_data.get()));
}

void ApplicationBus::open(GVariant* parameters, GDBusMethodInvocation* invocation) {
  log_call("Open", invocation);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::vector<std::string> uris;
  GVariantIter* iter = nullptr;
  // The null skips the platform data, so an activation token sent with Open is not used. The
  // iterator is newly allocated and needs an owner to free it.
  g_variant_get(parameters, "(as@a{sv})", &iter, nullptr);
  GVariantIterPtr owned(iter);
  const gchar* uri = nullptr;
  while (g_variant_iter_loop(iter, "&s", &uri)) uris.emplace_back(uri);
  // The URIs keep the caller's order and duplicates; an empty list still reaches the handler.
  on_open_(uris);
}

// Other actions do nothing.
void ApplicationBus::activate_action(GVariant* parameters, GDBusMethodInvocation* invocation) {
  log_call("ActivateAction", invocation);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  const gchar* action = nullptr;
  // Only the name, child 0, is read: the parameters and the platform data have no effect on what
  // happens. The match is exact, so "Quit" does nothing.
  g_variant_get_child(parameters, 0, "&s", &action);
  if (g_strcmp0(action, kQuitAction) == 0) on_quit_();
}

}  // namespace quellon::backend
