#include "notifications/notification_id.h"

#include <gtest/gtest.h>

namespace quellon::notifications {
namespace {

TEST(NotificationId, HashesEveryByteAndClearsTheSignBit) {
  EXPECT_EQ(notification_id("abc"), 96354);
  EXPECT_EQ(notification_id(""), 0);
  // Spaces are part of the id: 32*31*31 + 97*31 + 32 = 33791.
  EXPECT_EQ(notification_id(" a "), 33791);
  EXPECT_NE(notification_id(" a "), notification_id("a"));
  // UTF-8 bytes, not code points: U+00E9 is C3 A9, 0xC3 * 31 + 0xA9 = 6214.
  EXPECT_EQ(notification_id("\xC3\xA9"), 6214);
  // A long id wraps many times; checked against the same sum done in 64 bits and truncated.
  uint64_t wide = 0;
  for (char c : std::string_view(
           "notification-2024-06-01T10:00:00Z-\xD8\xA7\xD8\xB9\xD9\x84\xD8\xA7\xD9\x86"))
    wide = (wide * 31 + static_cast<unsigned char>(c)) & 0xFFFFFFFFu;
  const int32_t id =
      notification_id("notification-2024-06-01T10:00:00Z-\xD8\xA7\xD8\xB9\xD9\x84\xD8\xA7\xD9\x86");
  EXPECT_EQ(id, static_cast<int32_t>(wide & 0x7FFFFFFFu));
  EXPECT_GE(id, 0);
}

}  // namespace
}  // namespace quellon::notifications
