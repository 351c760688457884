#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

// A point in time in the local time of the UTC offset it was written with.
struct Timestamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC

  bool operator==(const Timestamp&) const = default;
};

// RFC 3339 date-time with an offset ("Z" or +HH:MM/-HH:MM). The message names what is wrong.
Result<Timestamp> parse_rfc3339(std::string_view text);

// "2025-01-15 8:05:00.0 +00:00:00": unpadded hour, fraction without trailing zeros (at least one
// digit), offset with seconds.
std::string to_display_string(const Timestamp& t);

}  // namespace quellon::update
