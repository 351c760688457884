#pragma once

#include <string>
#include <string_view>

namespace quellon::release {

// Standard base64 (RFC 4648 alphabet) with padding, on one line.
std::string encode_base64(std::string_view bytes);

}  // namespace quellon::release
