#pragma once

#include <chrono>
#include <string_view>

namespace quellon::view {

// How long the web process may stay unresponsive before the window offers to reload.
inline constexpr std::chrono::seconds kUnresponsiveGrace{10};

inline constexpr std::string_view kHungPageMessage =
    "صفحه پاسخ نمی\u200cدهد. می\u200cتوانید صبر کنید یا صفحه را دوباره بار کنید (تغییرهای "
    "ذخیره\u200cنشده ممکن است از دست بروند).";
inline constexpr std::string_view kHungPageReload = "بارگذاری دوباره";
inline constexpr std::string_view kHungPageWait = "صبر می\u200cکنم";

}  // namespace quellon::view
