/*
 * Answers D-Bus reads of one setting and announces its changes, so that a test decides which color
 * scheme its clients see. Calls are answered from an atomic value, which the test's thread writes
 * while the serving thread reads it. A change is stored before the signal goes out, so a client
 * that reads again on the signal gets the new value.
 */
#pragma once

// The desktop's Settings portal on the session bus, holding the appearance's color-scheme, for
// tests of the dark style. Served from a thread of its own.
#include <gio/gio.h>

#include <atomic>
#include <cstdint>

#include "support/dbus_peer.h"

namespace quellon::e2e {

// GDBus checks incoming calls against this description, so both methods reach on_call with exactly
// two strings.
inline constexpr const char* kSettingsPortalXml = R"xml(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

class SettingsPortal {
 public:
  // The object is exported before the name is taken, so a client that sees the name appear already
  // finds the object.
  explicit SettingsPortal(uint32_t color_scheme)
      : color_scheme_(color_scheme), peer_([this](support::DbusPeer& peer) {
          static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
          peer.export_object("/org/freedesktop/portal/desktop", kSettingsPortalXml, vtable, this);
          peer.own_name("org.freedesktop.portal.Desktop");
        }) {}

  // The desktop switches its style: the value changes and SettingChanged tells it.
  void set_color_scheme(uint32_t color_scheme) {
    color_scheme_ = color_scheme;
    g_dbus_connection_emit_signal(peer_.connection(), nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(color_scheme)),
                                  nullptr);
    // Emitting only queues the signal; the flush blocks until it has been written to the bus.
    g_dbus_connection_flush_sync(peer_.connection(), nullptr, nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SettingsPortal*>(data);
    const char* name_space = nullptr;
    const char* key = nullptr;
    // The `&s` format borrows the strings from `parameters`, so there is nothing to free.
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 ||
        g_strcmp0(key, "color-scheme") != 0) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
      return;
    }
    GVariant* value = g_variant_new_uint32(self->color_scheme_);
    // Read wraps its result in one more variant than ReadOne: for scheme 1, ReadOne answers
    // <uint32 1> and Read answers <<uint32 1>>.
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GError**, gpointer) {
    // The description declares a single property, `version`, so the name needs no check.
    return g_variant_new_uint32(2);
  }

  std::atomic<uint32_t> color_scheme_;
  support::DbusPeer peer_;  // last: serves until the rest is gone
};

}  // namespace quellon::e2e
