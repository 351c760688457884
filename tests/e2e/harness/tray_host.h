#pragma once

// A desktop's status area on the session bus, for tests of the tray and of what closing the
// window does with and without one.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "harness/desktop.h"

namespace quellon::e2e {

inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

inline constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg type="s" name="service" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg type="s" name="service" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)xml";

// Bus values as JSON: strings, numbers and booleans as such, dictionaries as objects, every other
// container as an array.
inline Json to_json(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
      g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
    return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
    return static_cast<bool>(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    Json json = to_json(inner);
    g_variant_unref(inner);
    return json;
  }
  bool dictionary = g_variant_is_of_type(value, G_VARIANT_TYPE("a{s*}"));
  Json json = dictionary ? Json::object() : Json::array();
  for (gsize i = 0; i < g_variant_n_children(value); ++i) {
    GVariant* child = g_variant_get_child_value(value, i);
    if (dictionary) {
      GVariant* key = g_variant_get_child_value(child, 0);
      GVariant* entry = g_variant_get_child_value(child, 1);
      json[g_variant_get_string(key, nullptr)] = to_json(entry);
      g_variant_unref(key);
      g_variant_unref(entry);
    } else {
      json.push_back(to_json(child));
    }
    g_variant_unref(child);
  }
  return json;
}

// A desktop's status area: the StatusNotifierWatcher (owning org.kde.StatusNotifierWatcher on a
// connection of its own, served from a thread of its own) and, unless told otherwise, a host
// registered with it that shows the items. Reads and clicks through blocking calls.
class TrayHost {
 public:
  explicit TrayHost(bool with_host = true)
      : context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)),
        host_registered_(with_host) {
    g_main_context_push_thread_default(context_);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    info_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_watcher_call, on_watcher_property, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info_->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_dbus_connection_signal_subscribe(
        connection_, nullptr, kMenuInterface, "ItemsPropertiesUpdated", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_properties_updated, this, nullptr);
    GVariant* reply =
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u));
    g_variant_unref(reply);
    g_main_context_pop_thread_default(context_);
    thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }

  ~TrayHost() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(info_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // The service name of the first item that registers.
  std::optional<std::string> wait_for_item(std::chrono::milliseconds timeout = 20s) {
    wait_until([&] { return !registered().empty(); }, timeout);
    auto names = registered();
    if (names.empty()) return std::nullopt;
    item_ = names.front();
    Json properties = item_properties();
    if (properties.is_object()) menu_path_ = properties.value("Menu", "");
    return item_;
  }

  // A host starts showing items, as when the user enables a status-area extension.
  void register_host() {
    {
      std::lock_guard lock(mutex_);
      host_registered_ = true;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                  nullptr, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // The host stops showing items, as when its status-area extension is turned off.
  void unregister_host() {
    {
      std::lock_guard lock(mutex_);
      host_registered_ = false;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierHostUnregistered",
                                  nullptr, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

  Json item_properties() {
    return result(call(item_.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                       "GetAll", g_variant_new("(s)", kItemInterface)))[0];
  }
  Json menu_properties() {
    return result(call(item_.c_str(), menu_path_.c_str(), "org.freedesktop.DBus.Properties",
                       "GetAll", g_variant_new("(s)", kMenuInterface)))[0];
  }
  void item_method(const char* method) {
    g_variant_unref(call(item_.c_str(), "/StatusNotifierItem", kItemInterface, method,
                         g_variant_new("(ii)", 0, 0)));
  }

  // The menu as [id, properties, children] per node, the root first.
  Json layout() {
    const char* none[] = {nullptr};
    return result(call(item_.c_str(), menu_path_.c_str(), kMenuInterface, "GetLayout",
                       g_variant_new("(ii^as)", 0, -1, none)))[1];
  }
  int menu_id(const std::string& label) {
    Json menu = layout();
    for (const Json& item : menu[2])
      if (item[1].value("label", "") == label) return item[0];
    ADD_FAILURE() << "no menu item labelled " << label;
    return -1;
  }
  // A click on the menu item with this label; the reply may never come when the item ends the
  // shell.
  void click(const std::string& label) {
    GVariant* reply =
        call(item_.c_str(), menu_path_.c_str(), kMenuInterface, "Event",
             g_variant_new("(isvu)", menu_id(label), "clicked", g_variant_new_int32(0), 0u));
    if (reply) g_variant_unref(reply);
  }

  // The toggle-state values that ItemsPropertiesUpdated carried, in order.
  std::vector<int> toggle_updates() {
    std::lock_guard lock(mutex_);
    return toggle_updates_;
  }

 private:
  GVariant* call(const char* name, const char* path, const char* interface, const char* method,
                 GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection_, name, path, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      last_error_ = error->message;
      g_error_free(error);
    }
    return reply;
  }
  Json result(GVariant* reply) {
    if (!reply) {
      ADD_FAILURE() << last_error_;
      return Json::array({Json(), Json()});
    }
    Json json = to_json(reply);
    g_variant_unref(reply);
    return json;
  }

  static void on_watcher_call(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      std::lock_guard lock(self->mutex_);
      self->registered_.push_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_watcher_property(GDBusConnection*, const char*, const char*, const char*,
                                       const char* property, GError**, gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    std::lock_guard lock(self->mutex_);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(self->host_registered_);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : self->registered_) g_variant_builder_add(&items, "s", item.c_str());
    return g_variant_builder_end(&items);
  }

  static void on_properties_updated(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    Json updated = to_json(parameters)[0];
    std::lock_guard lock(self->mutex_);
    for (const Json& item : updated)
      if (item[1].contains("toggle-state"))
        self->toggle_updates_.push_back(item[1]["toggle-state"]);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  bool host_registered_;
  std::vector<std::string> registered_;
  std::vector<int> toggle_updates_;
  std::string item_, menu_path_, last_error_;
};

}  // namespace quellon::e2e
