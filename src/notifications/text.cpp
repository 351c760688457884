/*
 * Cleans notification text by code point instead of by byte. Input is first made well-formed,
 * which lets decode_at work without checks; for_each_code_point then walks it for the visitors of
 * normalize_text and trim_white_space.
 */
#include "notifications/text.h"

#include "common/utf8.h"

namespace quellon::notifications {
namespace {

// One code point of well-formed UTF-8 starting at `pos`, and its length in bytes.
struct CodePoint {
  char32_t value;
  size_t length;
};

// Relies on well-formed input: a sequence cut short would be read past the end of the view.
CodePoint decode_at(std::string_view utf8, size_t pos) {
  const auto b0 = static_cast<unsigned char>(utf8[pos]);
  auto next = [&](size_t i) { return static_cast<char32_t>(utf8[pos + i] & 0x3F); };
  if (b0 < 0x80) return {b0, 1};
  // The lead byte gives the length and each further byte adds six bits: C3 A9 is (3 << 6) | 0x29 =
  // U+00E9, two bytes.
  if (b0 < 0xE0) return {(char32_t(b0 & 0x1F) << 6) | next(1), 2};
  if (b0 < 0xF0) return {(char32_t(b0 & 0x0F) << 12) | (next(1) << 6) | next(2), 3};
  return {(char32_t(b0 & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3), 4};
}

std::string well_formed(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : to_utf8_lossy(text);
}

// Calls `visit(code_point, bytes)` for each code point of well-formed `text` until it returns
// false.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  for (size_t pos = 0; pos < text.size();) {
    const CodePoint cp = decode_at(text, pos);
    if (!visit(cp.value, text.substr(pos, cp.length))) return;
    pos += cp.length;
  }
}

}  // namespace

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string normalize_text(std::string_view text, size_t max_scalars) {
  std::string out;
  size_t count = 0;
  bool pending_space = false;
  // The temporary string lives until this call returns, and the visitor copies `bytes` into `out`,
  // so no view outlives it.
  for_each_code_point(well_formed(text), [&](char32_t cp, std::string_view bytes) {
    if (is_white_space(cp)) {
      // Leading white space is dropped because count is still 0; trailing white space is dropped
      // because a pending space is written only when another character follows.
      pending_space = count > 0;
      return true;
    }
    if (pending_space) {
      // The space counts towards the limit: with max_scalars 2, "a b" gives "a " and the b is cut.
      if (count == max_scalars) return false;
      out.push_back(' ');
      ++count;
      pending_space = false;
    }
    if (count == max_scalars) return false;
    out.append(bytes);
    ++count;
    return true;
  });
  return out;
}

std::string trim_white_space(std::string_view input) {
  const std::string text = well_formed(input);
  size_t start = std::string_view::npos;
  size_t end = 0;
  size_t pos = 0;
  for_each_code_point(text, [&](char32_t cp, std::string_view bytes) {
    if (!is_white_space(cp)) {
      if (start == std::string_view::npos) start = pos;
      // Moves past each visible code point, so trailing white space stays outside: " a b " ends
      // with start 1 and end 4, giving "a b".
      end = pos + bytes.size();
    }
    pos += bytes.size();
    return true;
  });
  if (start == std::string_view::npos) return {};
  return text.substr(start, end - start);
}

}  // namespace quellon::notifications
