#pragma once

#include <string>
#include <string_view>

#include "bridge/request.h"
#include "common/json.h"

namespace quellon::bridge {

inline constexpr std::string_view kSchemeName = "quellon-ipc";
inline constexpr std::string_view kSchemeBase = "quellon-ipc://localhost/";
inline constexpr std::string_view kMessageChannel = "quellonIpc";

// The bridge script with this launch's key sealed inside its closure.
std::string bridge_script(std::string_view invoke_key);

// Page scripts of the platform services, each run after the bridge.
std::string_view notification_script();
std::string_view link_opener_script();

// The script that delivers one event to the given listeners of a page.
std::string event_dispatch_script(std::string_view event, const std::string& payload_json,
                                  const std::string& listeners_json);

// The reply to one request sent through the native message channel: "+" for a success or "-"
// for a failure, then the value's JSON text.
std::string channel_answer(const Answer& answer);

// The script that hands the top-frame document its token.
std::string document_token_script(std::string_view token);

// A value sent to the page, as JSON text. Never throws: text that is not UTF-8 is written with
// U+FFFD.
std::string json_text(const Json& body);

}  // namespace quellon::bridge
