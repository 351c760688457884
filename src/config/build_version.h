#pragma once

#include <string_view>

namespace quellon::config {

// The version this executable reports (desktop context, update checks, User-Agent). It is chosen
// when the executable is linked, not when the libraries are built (see CMakeLists.txt here).
std::string_view build_version();

}  // namespace quellon::config
