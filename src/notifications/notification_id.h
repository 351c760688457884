#pragma once

#include <cstdint>
#include <string_view>

namespace quellon::notifications {

// The numeric id posted for the page's notification id: h = h * 31 + byte over its UTF-8 bytes
// in wrapping 32-bit arithmetic, then the sign bit cleared. "abc" gives 96354.
int32_t notification_id(std::string_view notification_id);

}  // namespace quellon::notifications
