#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::release {

// The version as the shell reads it from a manifest: leading "v" characters removed, parsed as a
// semantic version and written back (v0.1.6 gives 0.1.6). Fails with the parser's message.
Result<std::string> normalised_version(std::string_view text);

}  // namespace quellon::release
