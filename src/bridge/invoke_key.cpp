/*
 * Turns kernel random bytes into secrets that are plain text, and compares such secrets.
 */
#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <cerrno>

#include "common/posix.h"

namespace quellon::bridge {

std::string z85_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    uint32_t value = 0;
    // The cast stops a byte of 0x80 or more from sign-extending over the bytes already shifted in.
    for (size_t j = 0; j < 4; ++j) value = value << 8 | static_cast<uint8_t>(bytes[i + j]);
    char digits[5];
    // Remainders come lowest digit first, so the array fills from the back: 256 is 3 * 85 + 1 and
    // gives digits 0, 0, 0, 3, 1.
    for (int d = 4; d >= 0; --d) {
      digits[d] = kZ85Alphabet[value % 85];
      value /= 85;
    }
    out.append(digits, 5);
  }
  return out;
}

Result<std::string> generate_secret() {
  std::string bytes(16, '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    // A call may return fewer bytes than asked, so each round requests just the rest.
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    filled += static_cast<size_t>(n);
  }
  return z85_encode(bytes);
}

bool same_secret(std::string_view expected, std::string_view received) {
  if (expected.size() != received.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i) difference |= expected[i] ^ received[i];
  return difference == 0;
}

}  // namespace quellon::bridge
