#pragma once

#include <chrono>
#include <string_view>

namespace quellon::view {

// Before every orderly exit the page hears visibilitychange (hidden) and pagehide. The exit waits
// for the page's handlers and then a moment for the requests they started, never longer than
// kExitNoticeBudget in all; nothing the page does can stop it.
inline constexpr std::chrono::milliseconds kExitNoticeBudget{1000};
inline constexpr std::chrono::milliseconds kExitRequestsFlush{400};

std::string_view exit_notice_script();

}  // namespace quellon::view
