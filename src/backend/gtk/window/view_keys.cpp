/*
 * Turns a window's key presses into actions. The handler reduces the GDK event to a name and
 * modifier flags, asks view::shortcut_action what they mean and carries the action out on the
 * window or through its ViewKeys. A key without an action, or a reload that was declined, goes on
 * to the focused widget.
 */
#include "backend/gtk/window/view_keys.h"

namespace quellon::backend {
namespace {

view::KeyPress key_press(const GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // Lowering the key value gives R the same name with and without Shift, "r"; Shift is told by its
  // own flag. A key value without a name becomes an empty string.
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  return {name ? name : "", (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
          (modifiers & GDK_MOD1_MASK) != 0, (modifiers & (GDK_SUPER_MASK | GDK_META_MASK)) != 0};
}

bool perform(GtkWindow* window, ViewKeys& keys, view::ViewAction action) {
  switch (action) {
    case view::ViewAction::Reload:
    case view::ViewAction::ReloadBypassingCache:
      // The callback's result decides whether the key is consumed; it must be set, as must `quit`
      // and `zoom`.
      return keys.reload(action == view::ViewAction::ReloadBypassingCache);
    case view::ViewAction::Quit:
      keys.quit();
      return true;
    case view::ViewAction::GoBack:
      webkit_web_view_go_back(keys.view);
      return true;
    case view::ViewAction::GoForward:
      webkit_web_view_go_forward(keys.view);
      return true;
    // As the window manager's close: the main window's goes through the close rule.
    case view::ViewAction::CloseWindow:
      gtk_window_close(window);
      return true;
    case view::ViewAction::ZoomIn:
      keys.zoom->zoom_in();
      return true;
    case view::ViewAction::ZoomOut:
      keys.zoom->zoom_out();
      return true;
    case view::ViewAction::ZoomReset:
      keys.zoom->reset();
      return true;
  }
  return false;
}

gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto action = view::shortcut_action(key_press(event));
  return action && perform(GTK_WINDOW(window), *static_cast<ViewKeys*>(data), *action);
}

}  // namespace

// `keys` moves to the heap as the handler's data and is deleted when the handler is disconnected,
// at the latest with the window.
void connect_view_keys(GtkWindow* window, ViewKeys keys) {
  // The window's handler runs before GTK hands the key to the focused widget.
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(on_key_press), new ViewKeys(std::move(keys)),
      [](gpointer data, GClosure*) { delete static_cast<ViewKeys*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace quellon::backend
