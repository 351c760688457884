/*
 * Applies two sizes to a window, a minimum on its content widget and a first size as the window's
 * default, both passed through view::fit_in_work_area. The first pass runs at once with the
 * primary monitor, or monitor 0, and a zero frame. The map-event handler repeats it with the
 * monitor the window is on and the measured frame, then resizes the window if its current size
 * does not fit.
 */
#include "backend/gtk/window/work_area_fit.h"

#include "view/work_area_fit.h"

namespace quellon::backend {
namespace {

struct Wanted {
  // The widget the minimum applies to; a child of the window, so it lives as long as the handler.
  GtkWidget* content;
  view::Size minimum;
  view::Size first;
};

view::Size work_area_of(GdkMonitor* monitor) {
  if (!monitor) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

void apply(GtkWindow* window, const Wanted& wanted, view::Size work_area, view::Size frame) {
  view::Size minimum = view::fit_in_work_area(wanted.minimum, work_area, frame);
  gtk_widget_set_size_request(wanted.content, minimum.width, minimum.height);
  view::Size first = view::fit_in_work_area(wanted.first, work_area, frame);
  gtk_window_set_default_size(window, first.width, first.height);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  const auto* wanted = static_cast<const Wanted*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  GtkWindow* window = GTK_WINDOW(widget);
  GdkRectangle outer;
  gdk_window_get_frame_extents(gdk, &outer);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  // A frame extent of 1010x640 around a window size of 1000x600 gives a frame of 10x40.
  view::Size frame{outer.width - width, outer.height - height};
  view::Size area =
      work_area_of(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
  apply(window, *wanted, area, frame);
  view::Size now = view::fit_in_work_area({width, height}, area, frame);
  // GTK uses the default size only when a window is first shown, so a mapped window needs an
  // explicit resize.
  if (now.width != width || now.height != height) gtk_window_resize(window, now.width, now.height);
  // FALSE lets other map-event handlers run.
  return FALSE;
}

}  // namespace

void fit_window_to_work_area(GtkWindow* window, GtkWidget* content,
                             const config::WindowOptions& options) {
  auto* wanted =
      new Wanted{content, {options.min_width, options.min_height}, {options.width, options.height}};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  apply(window, *wanted, work_area_of(monitor), {});
  // The signal connection owns wanted from here and frees it when the handler is disconnected or
  // the window goes.
  g_signal_connect_data(
      window, "map-event", G_CALLBACK(on_map), wanted,
      [](gpointer data, GClosure*) { delete static_cast<Wanted*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace quellon::backend
