#pragma once

#include <string_view>

namespace quellon::config {

// The programs in the application directory. The launcher is what the command on PATH, the
// desktop entry, the D-Bus service and a restart after an update start, and what earlier versions
// check in an update and start after it: its name never changes. It starts the shell beside it
// when no instance is running.
inline constexpr std::string_view kLauncherFileName = "quellon-office-desktop";
inline constexpr std::string_view kShellFileName = "quellon-office-desktop-shell";

}  // namespace quellon::config
