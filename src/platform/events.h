#pragma once

#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace quellon::platform {

// Delivers an event to every listener of its name in every page. Safe from any thread: delivery
// is posted to the event loop.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual Status<> emit(std::string_view event, const Json& payload) = 0;
};

}  // namespace quellon::platform
