#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/event_registry.h"
#include "bridge/request_handler.h"

namespace quellon::bridge {

// Sends `event` to its listeners: in every webview, or only in `webview` when given.
using EventDelivery = std::function<void(const std::string& event, const Json& payload,
                                         const std::optional<std::string>& webview)>;

// The four event operations: listen and unlisten keep `listeners` for the calling webview; emit
// and emit_to hand the event to `deliver`. `listeners` outlives the handler.
void register_event_operations(RequestHandler& handler, EventRegistry& listeners,
                               const EventDelivery& deliver);

}  // namespace quellon::bridge
