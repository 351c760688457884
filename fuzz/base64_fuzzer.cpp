// The base64 decoder on any text, compared with libsodium's decoder of the same alphabet (strict:
// padding required, nothing ignored, unused bits zero).
//
// Properties: a byte outside the alphabet and "=" is refused; on texts of those symbols both
// decoders accept and refuse alike and decode to the same bytes; what decodes encodes back to
// exactly the text it came from (one encoding per byte string); the input's bytes, encoded,
// decode back to themselves. (libsodium 1.0.18 reads some bytes above 0x7F as symbols, so it is
// no reference for them.)
#include <sodium.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "update/install/base64.h"

namespace {

constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::string_view kSymbols =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

std::string encode(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), kVariant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), kVariant);
  out.pop_back();  // the terminating NUL
  return out;
}

// libsodium's reading of `text`, or false when it refuses it.
bool reference_decode(std::string_view text, std::string& out) {
  out.assign(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, kVariant) != 0)
    return false;
  out.resize(length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = quellon::fuzz::as_text(data, size);

  const auto decoded = quellon::update::decode_base64(input);
  if (input.find_first_not_of(kSymbols) != std::string_view::npos) {
    FUZZ_CHECK(!decoded.ok() && !decoded.error().empty());
  } else {
    std::string expected;
    const bool reference_ok = reference_decode(input, expected);
    FUZZ_CHECK(decoded.ok() == reference_ok);
    if (decoded.ok()) {
      FUZZ_CHECK(*decoded == expected);
      FUZZ_CHECK(encode(*decoded) == input);
    } else {
      FUZZ_CHECK(!decoded.error().empty());
    }
  }

  const auto round_trip = quellon::update::decode_base64(encode(input));
  FUZZ_CHECK(round_trip.ok() && *round_trip == input);
  return 0;
}
