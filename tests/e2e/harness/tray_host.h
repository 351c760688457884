#pragma once

// A desktop's status area on the session bus, for tests of the tray and of what closing the
// window does with and without one.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "harness/desktop.h"
#include "support/status_notifier_watcher.h"

namespace quellon::e2e {

inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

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
      : watcher_(with_host, [this](support::DbusPeer& peer) {
          g_dbus_connection_signal_subscribe(
              peer.connection(), nullptr, kMenuInterface, "ItemsPropertiesUpdated", nullptr,
              nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_properties_updated, this, nullptr);
        }) {}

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
  void register_host() { watcher_.register_host(); }
  // The host stops showing items, as when its status-area extension is turned off.
  void unregister_host() { watcher_.unregister_host(); }

  std::vector<std::string> registered() { return watcher_.registered(); }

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
    GVariant* reply = g_dbus_connection_call_sync(watcher_.connection(), name, path, interface,
                                                  method, parameters, nullptr,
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

  static void on_properties_updated(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<TrayHost*>(data);
    Json updated = to_json(parameters)[0];
    std::lock_guard lock(self->mutex_);
    for (const Json& item : updated)
      if (item[1].contains("toggle-state"))
        self->toggle_updates_.push_back(item[1]["toggle-state"]);
  }

  std::mutex mutex_;
  std::vector<int> toggle_updates_;
  std::string item_, menu_path_, last_error_;
  support::StatusNotifierWatcher watcher_;  // last: serves until the rest is gone
};

}  // namespace quellon::e2e
