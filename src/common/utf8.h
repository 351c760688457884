#pragma once

#include <string>
#include <string_view>

namespace quellon {

bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each maximal subpart of an ill-formed sequence with U+FFFD (the
// replacement practice of the Unicode Standard and the WHATWG Encoding Standard).
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace quellon
