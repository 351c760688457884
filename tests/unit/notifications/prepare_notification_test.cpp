/*
 * Follows a request through prepare_notification, which cleans the texts, reduces the link and
 * derives a numeric id, or refuses with InvalidNotification. An unusable link does not cause a
 * refusal but is replaced by /notifications, whereas an empty title, body or id does.
 */
#include "notifications/prepare_notification.h"

#include <gtest/gtest.h>

#include <string>

#include "notifications/notification_id.h"

namespace quellon::notifications {
namespace {

constexpr std::string_view kOfficeHost = "office.quellon.com";

TEST(PrepareNotification, CleansTextsAndReducesTheLink) {
  const auto prepared = prepare_notification(
      {"  a  ", "\n  New\ttask  ", " Review  the\n report ", "  /tasks/42?tab=1  "}, kOfficeHost);
  ASSERT_TRUE(prepared.ok());
  // The id is hashed and kept with its outer spaces, unlike the texts and the link, so "  a  " is
  // not the same id as "a".
  EXPECT_EQ(*prepared, (PreparedNotification{notification_id("  a  "), "New task",
                                             "Review the report", "/tasks/42?tab=1", "  a  "}));
}

TEST(PrepareNotification, TruncatesTitleAndBody) {
  const auto prepared =
      prepare_notification({"id", std::string(200, 't'), std::string(300, 'b'), {}}, kOfficeHost);
  ASSERT_TRUE(prepared.ok());
  // The limits differ: 120 of 200 characters stay in the title, 260 of 300 in the body, with no
  // ellipsis added.
  EXPECT_EQ(prepared->title, std::string(120, 't'));
  EXPECT_EQ(prepared->body, std::string(260, 'b'));
}

TEST(PrepareNotification, UnusableLinksFallBackToTheNotificationsPage) {
  for (const std::optional<std::string>& link : std::initializer_list<std::optional<std::string>>{
           std::nullopt, "", "http://office.quellon.com/x", "https://example.com/x",
           "//office.quellon.com/x", "/a\\b", "/a\nb"}) {
    const auto prepared = prepare_notification({"id", "T", "B", link}, kOfficeHost);
    ASSERT_TRUE(prepared.ok());
    EXPECT_EQ(prepared->link, "/notifications") << testing::PrintToString(link);
  }
  const auto office =
      prepare_notification({"id", "T", "B", "https://www.office.quellon.com/d?q#f"}, kOfficeHost);
  ASSERT_TRUE(office.ok());
  EXPECT_EQ(office->link, "/d?q#f");
}

// Emptiness is judged after white space is removed, Unicode spaces such as U+3000 and U+2028
// included. For the id this is only a test; an accepted id keeps its spaces.
TEST(PrepareNotification, RefusesEmptyTitleBodyOrId) {
  const NativeNotificationRequest refused[] = {
      {"id", " \t\n", "B", {}},
      {"id", "T", "   ", {}},
      {"id", "T", "\xE3\x80\x80\xC2\xA0", {}},
      {" \xE2\x80\xA8 ", "T", "B", {}},
      {"", "T", "B", {}},
  };
  for (const auto& request : refused) {
    const auto prepared = prepare_notification(request, kOfficeHost);
    ASSERT_FALSE(prepared.ok()) << request.title << "|" << request.body;
    EXPECT_EQ(prepared.error().kind(), contract::CommandError::Kind::InvalidNotification);
  }
}

}  // namespace
}  // namespace quellon::notifications
