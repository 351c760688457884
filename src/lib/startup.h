#pragma once

#include <string_view>

#include "config/access_policy.h"
#include "config/build_config.h"

namespace quellon::lib {

struct Configuration {
  config::BuildConfig config;
  config::AccessPolicy policy;
};

// Builds the configuration and the access policy on a short-lived thread with an 8 MiB stack.
// Ends the process when that thread cannot be made ("unable to create thread with 8MiB stack")
// or when the construction fails (exit status 101).
Configuration make_configuration();

// Ends start-up with `message` on standard error and exit status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace quellon::lib
