/*
 * Pins the Z85 encoder to known outputs and checks the length, alphabet and freshness of generated
 * secrets.
 */
#include "bridge/invoke_key.h"

#include <gtest/gtest.h>

namespace quellon::bridge {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const unsigned char bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(std::string_view(reinterpret_cast<const char*>(bytes), 8)), "HelloWorld");
  // Each 4 bytes become 5 characters, so 4 zero bytes give the first digit five times.
  EXPECT_EQ(z85_encode(std::string(4, '\0')), "00000");
  EXPECT_EQ(z85_encode(std::string(4, '\xff')), "%nSc0");
}

TEST(InvokeKey, TwentyZ85CharactersNewEachTime) {
  auto first = generate_secret();
  auto second = generate_secret();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // At 5 characters per 4 bytes, 20 characters stand for 16 bytes.
  EXPECT_EQ(first->size(), 20u);
  EXPECT_EQ(first->find_first_not_of(kZ85Alphabet), std::string::npos);
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace quellon::bridge
