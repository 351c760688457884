#pragma once

// A desktop's StatusNotifierWatcher: it owns org.kde.StatusNotifierWatcher, records the items that
// register, and tells whether a host (the part that shows the icons) is registered.
#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/dbus_peer.h"

namespace quellon::support {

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

class StatusNotifierWatcher {
 public:
  // `setup` adds what else the peer serves (see DbusPeer).
  explicit StatusNotifierWatcher(bool host_registered,
                                 const std::function<void(DbusPeer&)>& setup = {})
      : host_registered_(host_registered), peer_([&](DbusPeer& peer) {
          static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
          peer.export_object("/StatusNotifierWatcher", kWatcherXml, vtable, this);
          if (setup) setup(peer);
          owns_name_ = peer.own_name("org.kde.StatusNotifierWatcher");
        }) {}

  GDBusConnection* connection() const { return peer_.connection(); }
  bool owns_name() const { return owns_name_; }

  // The service names of the items that registered, in order.
  std::vector<std::string> registered() {
    std::lock_guard lock(mutex_);
    return registered_;
  }

  // A host starts showing items, as when the user enables a status-area extension.
  void register_host() { set_host(true, "StatusNotifierHostRegistered"); }
  // The host stops showing items, as when its status-area extension is turned off.
  void unregister_host() { set_host(false, "StatusNotifierHostUnregistered"); }

 private:
  void set_host(bool registered, const char* signal) {
    {
      std::lock_guard lock(mutex_);
      host_registered_ = registered;
    }
    g_dbus_connection_emit_signal(connection(), nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", signal, nullptr, nullptr);
    g_dbus_connection_flush_sync(connection(), nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      std::lock_guard lock(self->mutex_);
      self->registered_.push_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*,
                               const char* property, GError**, gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    std::lock_guard lock(self->mutex_);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
      return g_variant_new_boolean(self->host_registered_);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& item : self->registered_) g_variant_builder_add(&items, "s", item.c_str());
    return g_variant_builder_end(&items);
  }

  std::mutex mutex_;
  bool host_registered_;
  std::vector<std::string> registered_;
  bool owns_name_ = false;
  DbusPeer peer_;  // last: serves until the rest is gone
};

}  // namespace quellon::support
