#pragma once

#include <array>
#include <string_view>

namespace quellon::commands {

// The shell's own commands. The router dispatches on this list and the access policy derives its
// permissions from it; there is no second copy.
inline constexpr std::array<std::string_view, 8> kCommandNames = {
    "check-for-update",  "desktop-context",  "get-background-settings", "install-update",
    "open-external-url", "quit-application", "set-background-enabled",  "show-native-notification",
};

}  // namespace quellon::commands
