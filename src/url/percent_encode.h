#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellon::url {

// The URL Standard's percent-encode sets. Each one contains the previous sets it builds on, and
// every set contains the C0 controls and every byte above 0x7E.
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

namespace detail {
// One bit per set for each byte.
extern const std::array<uint8_t, 256> kEncodeSetTable;
}  // namespace detail

// True when `byte` must be percent-encoded under `set`.
inline bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (detail::kEncodeSetTable[byte] >> static_cast<int>(set)) & 1u;
}

// Appends `bytes` (UTF-8) to `out`, percent-encoding ("%XX", upper-case hex) every byte in `set`.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);

std::string percent_encode(std::string_view bytes, EncodeSet set);

// Replaces every "%XX" (two hex digits) with its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace quellon::url
