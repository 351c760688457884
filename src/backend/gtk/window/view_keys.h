#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "view/shortcuts.h"

namespace quellon::backend {

// Returns whether the action was taken; a key whose action is not taken goes on to the page.
using ViewActionHandler = std::function<bool(view::ViewAction)>;

// The window's keys, heard before the focused widget (the page, a text field in it) sees them.
// The handler lives as long as the window.
void connect_view_keys(GtkWindow* window, ViewActionHandler handler);

}  // namespace quellon::backend
