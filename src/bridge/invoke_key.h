#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::bridge {

inline constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// Z85: every 4 bytes, read big-endian, become 5 base-85 digits. The input size must be a
// multiple of 4.
std::string z85_encode(std::string_view bytes);

// A fresh secret: 16 random bytes from the operating system, Z85-encoded into 20 characters. The
// per-launch invoke key that every bridge request must carry, and each committed document's token.
Result<std::string> generate_secret();

// Compares two secrets in a time that does not depend on where they differ.
bool same_secret(std::string_view expected, std::string_view received);

}  // namespace quellon::bridge
