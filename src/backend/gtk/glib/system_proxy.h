#pragma once

#include <string>

#include "common/result.h"

namespace quellon::backend {

// The proxy that GIO's default resolver gives for `url` (the desktop's proxy settings, a PAC
// script, or the proxy environment variables, as the engine sees them): "" for a direct
// connection, else the first proxy curl can use, with its credentials when the settings hold
// them. Blocks while a PAC script runs: call it off the main thread.
Result<std::string> system_proxy_for(const std::string& url);

}  // namespace quellon::backend
