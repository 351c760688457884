#pragma once

#include <array>
#include <string_view>

namespace quellon::contract {

// The platform services' page operations ("service.operation"), as the services register them
// and the access policy grants them.
inline constexpr std::string_view kOpenerOpenUrl = "opener.open_url";
inline constexpr std::string_view kDeepLinkGetCurrent = "deep_link.get_current";
inline constexpr std::string_view kWindowStateSave = "window_state.save_window_state";
inline constexpr std::string_view kWindowStateRestore = "window_state.restore_state";
inline constexpr std::string_view kWindowStateFilename = "window_state.filename";
inline constexpr std::array<std::string_view, 3> kWindowStateOperations = {
    kWindowStateSave, kWindowStateRestore, kWindowStateFilename};

}  // namespace quellon::contract
