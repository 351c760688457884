#include "url/percent_encode.h"

#include "common/ascii.h"

namespace quellon::url {
namespace {

constexpr int kSetCount = 7;

// One bit per set for every byte, built once at compile time.
constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](EncodeSet from, std::string_view bytes) {
    for (unsigned char b : bytes)
      for (int s = static_cast<int>(from); s < kSetCount; ++s) table[b] |= uint8_t(1u << s);
  };
  for (int b = 0; b < 256; ++b)
    if (b < 0x20 || b > 0x7E) table[b] = uint8_t((1u << kSetCount) - 1);
  // The fragment set branches off the chain: the query sets do not contain "`", and the
  // fragment set lacks "#" and everything added after the query set.
  for (unsigned char b : std::string_view(" \"<>`")) table[b] |= 1u << int(EncodeSet::Fragment);
  add(EncodeSet::Query, " \"#<>");
  add(EncodeSet::SpecialQuery, "'");
  // The special-query set is not part of the chain below: clear its "'" from the later sets.
  for (int s = int(EncodeSet::Path); s < kSetCount; ++s) table['\''] &= uint8_t(~(1u << s));
  add(EncodeSet::Path, "?^`{}");
  add(EncodeSet::Userinfo, "/:;=@[\\]|");
  add(EncodeSet::Component, "$%&+,");
  return table;
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

const std::array<uint8_t, 256> detail::kEncodeSetTable = make_table();

void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  for (unsigned char b : bytes) {
    if (in_encode_set(b, set)) {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    } else {
      out.push_back(static_cast<char>(b));
    }
  }
}

std::string percent_encode(std::string_view bytes, EncodeSet set) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set);
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
        hex_digit_value(text[i + 2]) >= 0) {
      out.push_back(
          static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace quellon::url
