#pragma once

#include "common/result.h"

#include "platform/directories.h"

namespace quellon::backend {

// The shell paints its views without accelerated compositing (engine_settings.h), so neither
// GDK's GL (which it probes as it opens the display) nor the engine's DMA-BUF renderer (which it
// tries as it makes the web context) ever draws. Probing them costs the start about a tenth and
// the shell a few MiB. The engine still loads the GL driver once, to name the GPU to its web
// process. Before GTK and the engine start (engine_environment.h). A value the user set stays.
void skip_unused_gl_probes();

// When the view preferences say so, the engine's processes draw with Mesa's software GL driver
// instead of the GPU's. Same moment as above. Returns whether it did.
bool apply_remembered_safe_graphics(const platform::Directories& directories);

// Writes the safe-graphics choice into the view preferences, keeping the other fields.
Status<> remember_safe_graphics(const platform::Directories& directories);

// The environment entry that chooses the software driver, for a restart.
inline constexpr const char* kSafeGraphicsEnvironment = "LIBGL_ALWAYS_SOFTWARE=1";

}  // namespace quellon::backend
