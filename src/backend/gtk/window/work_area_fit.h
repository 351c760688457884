#pragma once

#include <gtk/gtk.h>

#include "config/build_config.h"

namespace quellon::backend {

// Keeps the window's minimum and first size inside its monitor's work area: once now, from the
// primary monitor, and again when the window is on screen and its frame is known.
void fit_window_to_work_area(GtkWindow* window, GtkWidget* content,
                             const config::WindowOptions& options);

}  // namespace quellon::backend
