#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quellon::notifications {

// Unicode White_Space (tab, line feed, vertical tab, form feed, carriage return, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t cp);

// Collapses every run of white space to one space, drops it at both ends and keeps the first
// `max_scalars` Unicode scalar values. Ill-formed UTF-8 reads as U+FFFD.
std::string normalize_text(std::string_view text, size_t max_scalars);

// `text` without white space at either end.
std::string trim_white_space(std::string_view text);

}  // namespace quellon::notifications
