#pragma once

#include <array>
#include <string_view>

namespace quellon::contract {

// The events the shell sends to the page.
inline constexpr std::string_view kDeepLinkNewUrlEvent = "deep-link://new-url";
inline constexpr std::string_view kNotificationLinkEvent = "desktop-notification-link";
inline constexpr std::string_view kUpdateProgressEvent = "desktop-update-progress";
inline constexpr std::string_view kTrayCheckUpdateEvent = "tray-check-update";

// The four event operations the page may call besides the shell's own commands.
inline constexpr std::string_view kEventListen = "event.listen";
inline constexpr std::string_view kEventUnlisten = "event.unlisten";
inline constexpr std::string_view kEventEmit = "event.emit";
inline constexpr std::string_view kEventEmitTo = "event.emit_to";
inline constexpr std::array<std::string_view, 4> kEventOperations = {kEventListen, kEventUnlisten,
                                                                     kEventEmit, kEventEmitTo};

}  // namespace quellon::contract
