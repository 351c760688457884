#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "backend/gtk/window/page_zoom.h"
#include "view/shortcuts.h"

namespace quellon::backend {

// What one window's keys (view/shortcuts.h) act on. Back and forward go through `view`'s own
// history and Ctrl+W closes the window as its close button does, in every window; the rest is
// the window's to say.
struct ViewKeys {
  WebKitWebView* view = nullptr;
  // Loads the page again, past the cache when asked; false leaves the key to the page.
  std::function<bool(bool bypass_cache)> reload;
  std::function<void()> quit;
  std::unique_ptr<PageZoom> zoom;
};

// The window's keys, heard before the focused widget (the page, a text field in it) sees them.
// `keys` lives as long as the window.
void connect_view_keys(GtkWindow* window, ViewKeys keys);

}  // namespace quellon::backend
