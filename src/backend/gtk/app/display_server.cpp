#include "backend/gtk/app/display_server.h"

// Kept apart: the X headers define macros (Status, Bool, ...) that clash with the shell's names.
#include <gdk/gdkx.h>

namespace quellon::backend {

bool is_x11(GdkDisplay* display) {
  return GDK_IS_X11_DISPLAY(display);
}

}  // namespace quellon::backend
