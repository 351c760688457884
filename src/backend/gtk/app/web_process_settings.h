#pragma once

#include <webkit2/webkit2.h>

#include "common/result.h"

#include "platform/directories.h"

namespace quellon::backend {

// A web context on `manager` whose web processes free memory under pressure and are stopped (and
// loaded again by the window) past their limit.
WebKitWebContext* new_web_context_with_memory_limit(WebKitWebsiteDataManager* manager);

// When the view preferences say so, turns the engine's DMA-BUF renderer off for this process and
// the engine's processes. Before the engine starts, while no other thread reads the environment.
// Returns whether it did.
bool apply_remembered_safe_graphics(const platform::Directories& directories);

// Writes the safe-graphics choice into the view preferences, keeping the other fields.
Status<> remember_safe_graphics(const platform::Directories& directories);

// The environment entry that turns the renderer off, for a restart.
inline constexpr const char* kSafeGraphicsEnvironment = "WEBKIT_DISABLE_DMABUF_RENDERER=1";

}  // namespace quellon::backend
