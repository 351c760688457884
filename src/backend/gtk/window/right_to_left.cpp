/*
 * Walks a widget tree from the top, setting the direction on each widget it reaches; widgets added
 * afterwards are not touched.
 */
#include "backend/gtk/window/right_to_left.h"

namespace quellon::backend {
namespace {

void make_right_to_left_each(GtkWidget* widget, gpointer /*unused*/) {
  make_right_to_left(widget);
}

}  // namespace

void make_right_to_left(GtkWidget* widget) {
  gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), make_right_to_left_each, nullptr);
  // A submenu is attached to its item, not contained in it, so the walk over the children misses
  // it.
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
      make_right_to_left(submenu);
  }
}

}  // namespace quellon::backend
