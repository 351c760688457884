#pragma once

#include <string_view>

namespace quellon::contract {

// The names of the shell's own commands, as the page calls them. The router's table pairs each
// with its handler, and the access policy grants what that table lists.
inline constexpr std::string_view kCheckForUpdate = "check-for-update";
inline constexpr std::string_view kDesktopContext = "desktop-context";
inline constexpr std::string_view kGetBackgroundSettings = "get-background-settings";
inline constexpr std::string_view kInstallUpdate = "install-update";
inline constexpr std::string_view kOpenExternalUrl = "open-external-url";
inline constexpr std::string_view kQuitApplication = "quit-application";
inline constexpr std::string_view kSetBackgroundEnabled = "set-background-enabled";
inline constexpr std::string_view kShowNativeNotification = "show-native-notification";

}  // namespace quellon::contract
