/*
 * Encodes bytes as base64 through libsodium, whose length function includes the terminator: 3
 * bytes give a size of 5 and a returned text of 4 characters.
 */
#include "base64_encode.h"

#include <sodium.h>

namespace quellon::release {

std::string encode_base64(std::string_view bytes) {
  const size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the encoder counts its terminating NUL
  return text;
}

}  // namespace quellon::release
