/*
 * Checks and repairs UTF-8 with one scanner: the sign of scan_sequence's result tells good from
 * bad, and its size how far to move. It is never 0, so both loops advance.
 */
#include "common/utf8.h"

#include <cstddef>

namespace quellon {
namespace {

// A well-formed sequence starting at `pos`: its length as a positive value. Otherwise the
// length of the maximal subpart to replace, negated (at least one byte).
int scan_sequence(std::string_view bytes, size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) return 1;

  int length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong
    if (lead == 0xED) second_high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong
    if (lead == 0xF4) second_high = 0x8F;  // above U+10FFFF
  } else {
    // 80 to BF cannot lead, C0 and C1 could only start overlong forms, and F5 to FF would lie
    // above U+10FFFF.
    return -1;
  }

  for (int i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) return -i;
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    // Only the second byte can have a narrowed range: E0 80 fails because 80 is below A0.
    const unsigned char low = i == 1 ? second_low : 0x80;
    const unsigned char high = i == 1 ? second_high : 0xBF;
    // E2 82 41 gives -2 at its third byte: to_utf8_lossy turns E2 82 into one replacement
    // character and scans 41 afresh as 'A'.
    if (byte < low || byte > high) return -i;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0; pos < bytes.size();) {
    const int step = scan_sequence(bytes, pos);
    if (step < 0) return false;
    pos += static_cast<size_t>(step);
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const int step = scan_sequence(bytes, pos);
    if (step > 0) {
      out.append(bytes.substr(pos, static_cast<size_t>(step)));
      pos += static_cast<size_t>(step);
    } else {
      out.append("\xEF\xBF\xBD");
      pos += static_cast<size_t>(-step);
    }
  }
  return out;
}

}  // namespace quellon
