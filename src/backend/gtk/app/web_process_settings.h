#pragma once

#include <webkit2/webkit2.h>

namespace quellon::backend {

// A web context on `manager` whose web processes free memory under pressure and are stopped (and
// loaded again by the window) past their limit.
WebKitWebContext* new_web_context_with_memory_limit(WebKitWebsiteDataManager* manager);

}  // namespace quellon::backend
