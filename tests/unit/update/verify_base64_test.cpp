/*
 * Checks the base64 decoder in two ways. A table fixes the result or exact error text for small
 * inputs, and a second test decodes what the system's base64 command wrote and compares it with
 * the original bytes. The table covers refusals; the second test covers longer data without
 * relying on an encoder of this project.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "update/install/base64.h"

namespace quellon::update {
namespace {

struct Base64Case {
  std::string input;
  std::string expected;  // decoded bytes, or the error text
  bool ok;
};

TEST(Base64Decode, DecodesCanonicalTextAndNamesEachFault) {
  // Errors give the character code in decimal and an offset counted from zero: '!' is 33 at offset
  // 4. In "Zh==" the second symbol supplies only two bits of the byte, and 'h' has value 33,
  // binary 100001, so its four spare bits are not zero; 'g', value 32, is the accepted form.
  const Base64Case cases[] = {
      {"", "", true},
      {"Zg==", "f", true},
      {"Zm8=", "fo", true},
      {"Zm9v", "foo", true},
      {"+/+/", "\xfb\xff\xbf", true},
      {"Zm9v!A==", "Invalid symbol 33, offset 4.", false},
      {"Zm9v Zm9v", "Invalid symbol 32, offset 4.", false},
      {"Z=g=", "Invalid symbol 61, offset 1.", false},
      {"Zm9vZ", "Invalid input length.", false},
      {"Zm9vZ===", "Invalid input length.", false},
      {"Zg", "Invalid padding", false},
      {"Zg=", "Invalid padding", false},
      {"Zm8==", "Invalid padding", false},
      {"Zm9v====", "Invalid padding", false},
      {"Zh==", "Invalid last symbol 104, offset 1.", false},
      {"Zm9=", "Invalid last symbol 57, offset 2.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto decoded = decode_base64(c.input);
    ASSERT_EQ(decoded.ok(), c.ok);
    EXPECT_EQ(c.ok ? *decoded : decoded.error(), c.expected);
  }
}

// The coreutils encoder is an independent reference: every length mod 3 and every byte value.
TEST(Base64Decode, ReadsWhatAnIndependentEncoderWrites) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (size_t length : {1u, 2u, 3u, 256u, 1000u, 1001u}) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) {
      // At length 256 each byte equals its index, which covers every byte value once; other
      // lengths use random bytes.
      bytes[i] = static_cast<char>(length == 256 ? i : random() & 0xFF);
    }
    const auto raw = dir / ("quellon-base64-" + std::to_string(getpid()));
    const auto encoded = raw.string() + ".b64";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command reads it.
    std::ofstream(raw, std::ios::binary) << bytes;
    // Without -w0 the command would break its output into lines of 76 characters.
    ASSERT_EQ(std::system(("base64 -w0 " + raw.string() + " > " + encoded).c_str()), 0);
    std::stringstream text;
    text << std::ifstream(encoded).rdbuf();
    std::filesystem::remove(raw);
    std::filesystem::remove(encoded);

    const auto decoded = decode_base64(text.str());
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(*decoded, bytes) << "length " << length;
  }
}

}  // namespace
}  // namespace quellon::update
