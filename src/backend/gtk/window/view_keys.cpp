#include "backend/gtk/window/view_keys.h"

namespace quellon::backend {
namespace {

view::KeyPress key_press(const GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  return {name ? name : "", (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
          (modifiers & GDK_MOD1_MASK) != 0, (modifiers & (GDK_SUPER_MASK | GDK_META_MASK)) != 0};
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto action = view::shortcut_action(key_press(event));
  return action && (*static_cast<ViewActionHandler*>(data))(*action);
}

}  // namespace

void connect_view_keys(GtkWindow* window, ViewActionHandler handler) {
  // The window's handler runs before GTK hands the key to the focused widget.
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(on_key_press),
      new ViewActionHandler(std::move(handler)),
      [](gpointer data, GClosure*) { delete static_cast<ViewActionHandler*>(data); },
      G_CONNECT_DEFAULT);
}

}  // namespace quellon::backend
