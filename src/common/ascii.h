#pragma once

#include <string>
#include <string_view>

namespace quellon {

// ASCII only, whatever the locale: protocol texts (schemes, hosts, header names) compare this way.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
std::string ascii_lower(std::string_view text);
bool ascii_equals_ignoring_case(std::string_view a, std::string_view b);

// '0' to '9' only, whatever the locale; takes a character or a code point (-1 at the end of input
// is none).
inline bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit of either case, or -1.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace quellon
