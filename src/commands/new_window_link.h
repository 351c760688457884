#pragma once

#include <string>
#include <string_view>

#include "config/build_config.h"

namespace quellon::commands {

// Where a link the user opens in a new window goes.
struct NewWindowLink {
  enum class Target {
    ChildWindow,    // the product's own frontend: a window of the shell, without the bridge
    SystemHandler,  // http, https, mailto and tel elsewhere, under the external-URL allowlist
    Nothing,
  };
  Target target = Target::Nothing;
  std::string url;  // the parser's serialisation; empty for Nothing
};

NewWindowLink new_window_link(std::string_view text, const config::BuildConfig& config);

}  // namespace quellon::commands
