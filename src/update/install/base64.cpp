/*
 * Turns base64 text into bytes in two passes over a lookup table built at compile time. The first
 * pass checks symbols, then length, then padding; the second packs the six-bit values into bytes.
 * The leftover bits are checked last, so each byte string has one accepted spelling.
 */
#include "update/install/base64.h"

#include <array>
#include <cstdint>

namespace quellon::update {
namespace {

constexpr int kNotInAlphabet = -1;

constexpr std::array<int, 256> make_table() {
  std::array<int, 256> table{};
  table.fill(kNotInAlphabet);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  return table;
}

constexpr std::array<int, 256> kSextets = make_table();

std::string symbol_error(const char* what, unsigned char byte, size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) +
         ".";
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // Symbols first: padding may only close the text.
  size_t data_length = text.size();
  while (data_length > 0 && text[data_length - 1] == '=') --data_length;
  // Only closing "=" signs were cut off above, so one in the middle fails here as an invalid
  // symbol.
  for (size_t i = 0; i < data_length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kSextets[byte] == kNotInAlphabet) return fail(symbol_error("Invalid symbol", byte, i));
  }

  // Two spare symbols carry one byte and three carry two; a single one has six bits, too few for a
  // byte.
  const size_t tail = data_length % 4;
  if (tail == 1) return fail("Invalid input length.");
  const size_t padding = text.size() - data_length;
  const size_t expected_padding = tail == 0 ? 0 : 4 - tail;
  if (padding != expected_padding) return fail("Invalid padding");

  std::string out;
  out.reserve(data_length / 4 * 3 + 2);
  uint32_t bits = 0;
  int bit_count = 0;
  for (size_t i = 0; i < data_length; ++i) {
    // "TWE=" gives 19, 22, 4: bytes 77 and 97 come out and two zero bits remain. "TWF=" leaves 01
    // and is refused.
    bits = (bits << 6) | static_cast<uint32_t>(kSextets[static_cast<unsigned char>(text[i])]);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  // The last symbol of a padded group carries bits beyond the data; they must be zero, or the
  // same bytes would have more than one encoding.
  if (bit_count > 0 && (bits & ((1u << bit_count) - 1)) != 0) {
    const auto byte = static_cast<unsigned char>(text[data_length - 1]);
    return fail(symbol_error("Invalid last symbol", byte, data_length - 1));
  }
  return out;
}

}  // namespace quellon::update
