/*
 * Checks how JSON becomes a NativeNotificationRequest, either from an object with named fields or
 * from an array in the order id, title, body, link. Each row is parsed from text and handed to
 * decode_notification_request, which yields the request or one error string. The error texts are
 * compared in full, so rewording a message breaks these rows.
 */
#include "notifications/notification_request.h"

#include <gtest/gtest.h>

#include <string>

namespace quellon::notifications {
namespace {

struct Accepted {
  const char* json;
  NativeNotificationRequest expected;
};

// An object may leave link out or set it to null with the same result, and an unknown key such as
// extra is skipped. The array has no such freedom: link needs its place, as null if there is none.
TEST(DecodeNotificationRequest, AcceptsTheObjectAndTheFourElementArray) {
  const Accepted cases[] = {
      {R"({"notificationId":"n1","title":"T","body":"B","link":"/x"})", {"n1", "T", "B", "/x"}},
      {R"({"notificationId":"n1","title":"T","body":"B"})", {"n1", "T", "B", std::nullopt}},
      {R"({"notificationId":"n1","title":"T","body":"B","link":null})",
       {"n1", "T", "B", std::nullopt}},
      {R"({"link":"/y","body":"B","title":"T","notificationId":"n1","extra":5})",
       {"n1", "T", "B", "/y"}},
      {R"(["n1","T","B",null])", {"n1", "T", "B", std::nullopt}},
      {R"(["n1","T","B","/x"])", {"n1", "T", "B", "/x"}},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_notification_request(Json::parse(c.json));
    ASSERT_TRUE(decoded.ok()) << c.json << ": " << decoded.error();
    EXPECT_EQ(*decoded, c.expected) << c.json;
  }
}

// Values that are present are checked before absent fields are looked for: {"title":null} reports
// the null, not the missing notificationId. Absent fields are then reported in the order
// notificationId, title, body. An array that is too short and one that is too long get different
// messages.
TEST(DecodeNotificationRequest, DescribesTheFirstProblem) {
  struct {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({})", "missing field `notificationId`"},
      {R"({"body":"B"})", "missing field `notificationId`"},
      {R"({"notificationId":"n","body":"B"})", "missing field `title`"},
      {R"({"notificationId":"n","title":"T"})", "missing field `body`"},
      {R"({"notificationId":5,"title":"T","body":"B"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"title":null})", "invalid type: null, expected a string"},
      {R"({"notificationId":"n","title":"T","body":"B","link":false})",
       "invalid type: boolean `false`, expected a string"},
      {R"(["n1","T","B"])",
       "invalid length 3, expected struct NativeNotificationRequest with 4 elements"},
      {R"([])", "invalid length 0, expected struct NativeNotificationRequest with 4 elements"},
      {R"(["n1","T","B",null,"x"])", "invalid length 5, expected fewer elements in array"},
      {R"(["n1",2,"B",null])", "invalid type: integer `2`, expected a string"},
      {R"(["n1","T","B",{}])", "invalid type: map, expected a string"},
      {R"("n1")", "invalid type: string \"n1\", expected struct NativeNotificationRequest"},
      {R"(null)", "invalid type: null, expected struct NativeNotificationRequest"},
  };
  for (const auto& c : cases) {
    const auto decoded = decode_notification_request(Json::parse(c.json));
    ASSERT_FALSE(decoded.ok()) << c.json;
    EXPECT_EQ(decoded.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace quellon::notifications
