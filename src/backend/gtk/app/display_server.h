#pragma once

#include <gdk/gdk.h>

namespace quellon::backend {

// Which display server GTK chose. Only X lets a program read and set where its windows are;
// calls that depend on that are made only where this answers true.
bool is_x11(GdkDisplay* display);

}  // namespace quellon::backend
