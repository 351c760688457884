#pragma once

#include <gio/gio.h>

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {

// Follows the desktop's dark style: the Settings portal's color-scheme, read and then followed
// through SettingChanged, asynchronously; without a portal (or with no preference) the GTK
// theme's own choice. The engine reads it from GTK's prefer-dark setting for the page's
// prefers-color-scheme.
class ColorSchemeFollower {
 public:
  ColorSchemeFollower();
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant* parameters, gpointer self);
  void read(const char* method);
  void apply(GVariant* value);

  bool theme_dark_ = false;  // the GTK theme's choice, before the portal's
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
};

}  // namespace quellon::backend
