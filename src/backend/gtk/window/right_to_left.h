#pragma once

#include <gtk/gtk.h>

namespace quellon::backend {

// Lays out `widget` and everything in it right to left (a menu item's submenu too), whatever the
// toolkit's default direction.
void make_right_to_left(GtkWidget* widget);

}  // namespace quellon::backend
