/*
 * Keeps GTK's dark-theme preference in step with the desktop portal's color-scheme setting. The
 * constructor saves GTK's starting preference and requests the session bus; once connected, on_bus
 * subscribes to changes and reads the current value. Both the reply and later signals end in
 * apply, which falls back to the saved preference when the portal's value states none. Callbacks
 * hold a plain pointer to the follower, so destruction cancels pending calls and unsubscribes.
 */
#include "backend/gtk/app/color_scheme.h"

#include <gtk/gtk.h>

#include <cstring>

#include "view/color_scheme.h"

namespace quellon::backend {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kPreferDark = "gtk-application-prefer-dark-theme";

// Read wraps the value in one more variant than ReadOne does.
GVariantPtr unwrapped(GVariant* value) {
  GVariantPtr inner(g_variant_ref(value));
  // Peels every layer, so a number inside two variants and a bare number give the same result.
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
    inner.reset(g_variant_get_variant(inner.get()));
  return inner;
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower() : cancellable_(g_cancellable_new()) {
  gboolean dark = FALSE;
  // Read before any portal value arrives, because apply overwrites this same property.
  g_object_get(gtk_settings_get_default(), kPreferDark, &dark, nullptr);
  theme_dark_ = dark;
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_bus, this);
}

ColorSchemeFollower::~ColorSchemeFollower() {
  // A cancelled call still runs its callback later, when the follower is gone, so on_bus and
  // on_read check the outcome before using data.
  g_cancellable_cancel(cancellable_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void ColorSchemeFollower::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GErrorSlot error;
  GDBusConnection* bus = g_bus_get_finish(result, error.out());
  if (!bus) return;  // cancelled, or no session bus: the theme's choice stays
  auto* self = static_cast<ColorSchemeFollower*>(data);
  self->bus_.reset(bus);
  // Subscribing before the first read keeps a change between the two from being missed.
  self->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      on_changed, self, nullptr);
  self->read("ReadOne");
}

void ColorSchemeFollower::read(const char* method) {
  g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(), on_read, this);
}

void ColorSchemeFollower::on_read(GObject* bus, GAsyncResult* result, gpointer data) {
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
  if (error.cancelled()) return;
  auto* self = static_cast<ColorSchemeFollower*>(data);
  if (!reply) {
    // Portals before version 2 have only Read; without a portal the theme's choice stays.
    if (g_error_matches(*error.out(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD))
      self->read("Read");
    return;
  }
  GVariantPtr value(g_variant_get_child_value(reply.get(), 0));
  self->apply(value.get());
}

void ColorSchemeFollower::on_changed(GDBusConnection*, const char*, const char*, const char*,
                                     const char*, GVariant* parameters, gpointer data) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The strings are borrowed from parameters, but the variant comes with its own reference, which
  // owned releases.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  GVariantPtr owned(value);
  // The subscription filters on the namespace only, so other keys in it arrive here too.
  if (std::strcmp(name_space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<ColorSchemeFollower*>(data)->apply(value);
}

void ColorSchemeFollower::apply(GVariant* value) {
  GVariantPtr scheme = unwrapped(value);
  if (!g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32)) return;
  auto dark = view::dark_style_from_color_scheme(g_variant_get_uint32(scheme.get()));
  g_object_set(gtk_settings_get_default(), kPreferDark, dark.value_or(theme_dark_) ? TRUE : FALSE,
               nullptr);
}

}  // namespace quellon::backend
