/*
 * Changes a web view's zoom from key actions and from Ctrl with the wheel, both of which end in
 * the same setter. The view itself holds the current level, so each step starts from what it
 * reports. When there is a preferences file, the setter also writes the new level to it.
 */
#include "backend/gtk/window/page_zoom.h"

#include "common/log.h"
#include "view/view_preferences.h"
#include "view/zoom.h"

namespace quellon::backend {

// The delegated constructor reads the level from the path before the body moves the path away.
PageZoom::PageZoom(WebKitWebView* webview, std::filesystem::path preferences_file)
    : PageZoom(webview, view::read_view_preferences(preferences_file).zoom_level) {
  file_ = std::move(preferences_file);
}

PageZoom::PageZoom(WebKitWebView* webview, double level) : webview_(webview) {
  // GObject sets `webview_` to null when the view goes, which the null checks in the other methods
  // rely on.
  g_object_add_weak_pointer(G_OBJECT(webview_), reinterpret_cast<gpointer*>(&webview_));
  webkit_web_view_set_zoom_level(webview_, view::sane_zoom(level));
  // Before the engine's own handler, which would scroll the page.
  g_signal_connect(webview_, "scroll-event", G_CALLBACK(on_scroll), this);
}

PageZoom::~PageZoom() {
  if (!webview_) return;
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_object_remove_weak_pointer(G_OBJECT(webview_), reinterpret_cast<gpointer*>(&webview_));
}

void PageZoom::zoom_in() {
  if (webview_) set(view::zoom_in(webkit_web_view_get_zoom_level(webview_)));
}

void PageZoom::zoom_out() {
  if (webview_) set(view::zoom_out(webkit_web_view_get_zoom_level(webview_)));
}

void PageZoom::reset() {
  if (webview_) set(view::kDefaultZoom);
}

void PageZoom::set(double level) {
  webkit_web_view_set_zoom_level(webview_, level);
  if (!file_) return;
  // The other fields of the file are kept as they are.
  view::ViewPreferences preferences = view::read_view_preferences(*file_);
  preferences.zoom_level = level;
  if (auto written = view::write_view_preferences(*file_, preferences); !written.ok())
    log::warning(QUELLON_LOG_DOMAIN, "cannot remember the zoom: " + written.error());
}

gboolean PageZoom::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  // Lock keys are masked out and Ctrl must be the only modifier left, so Ctrl+Shift with the wheel
  // goes on to the page.
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* self = static_cast<PageZoom*>(data);
  int steps = 0;
  if (event->direction == GDK_SCROLL_UP) steps = 1;
  if (event->direction == GDK_SCROLL_DOWN) steps = -1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    // Scrolling up has a negative delta_y, hence the subtraction: three events of -0.4 add up to
    // 1.2, which zooms in once and drops the remaining 0.2.
    self->smooth_delta_ -= event->delta_y;
    if (self->smooth_delta_ >= 1) steps = 1;
    if (self->smooth_delta_ <= -1) steps = -1;
    if (steps != 0) self->smooth_delta_ = 0;
  }
  if (steps > 0) self->zoom_in();
  if (steps < 0) self->zoom_out();
  // Consumed even when no full step was reached, so the page does not scroll while fractions add
  // up.
  return TRUE;
}

}  // namespace quellon::backend
