#pragma once

#include <string>
#include <string_view>

namespace quellon::instance {

// "<identifier with '.' and '-' as '_'>_si.sock" inside `runtime_dir` (the value of
// XDG_RUNTIME_DIR), or inside /tmp when that is empty or not an absolute path.
std::string socket_path(std::string_view identifier, std::string_view runtime_dir);

}  // namespace quellon::instance
