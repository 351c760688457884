#include "notifications/show_notification.h"

#include <gtest/gtest.h>

#include <vector>

namespace quellon::notifications {
namespace {

constexpr std::string_view kOfficeHost = "office.quellon.com";

class FakeCenter final : public platform::NotificationCenter {
 public:
  std::vector<platform::Notification> posted;
  std::optional<std::string> refusal;

  Result<uint32_t> post(const platform::Notification& notification) override {
    if (refusal) return fail(*refusal);
    posted.push_back(notification);
    return static_cast<uint32_t>(posted.size());
  }
  void set_activation_listener(ActivationListener) override {}
};

TEST(ShowNativeNotification, PostsCleanedTextsWithTheLinkAndTheIdAsReceived) {
  FakeCenter center;
  auto shown = show_native_notification({{"notificationId", " a "},
                                         {"title", " New\n\ttask "},
                                         {"body", "<b>5</b> &  more"},
                                         {"link", "  /tasks/42?tab=1 "}},
                                        kOfficeHost, center);
  ASSERT_TRUE(shown.ok());
  ASSERT_TRUE(shown->ok());
  EXPECT_EQ(**shown, nullptr);
  ASSERT_EQ(center.posted.size(), 1u);
  EXPECT_EQ(center.posted[0].title, "New task");
  EXPECT_EQ(center.posted[0].body, "<b>5</b> & more");  // markup is the backend's concern
  EXPECT_EQ(center.posted[0].extra,
            (platform::NotificationData{{"quellon_link", "/tasks/42?tab=1"},
                                        {"quellon_notification_id", " a "}}));
}

TEST(ShowNativeNotification, RefusalsPostNothing) {
  FakeCenter center;
  auto undecodable =
      show_native_notification({{"notificationId", "a"}, {"body", "B"}}, kOfficeHost, center);
  ASSERT_FALSE(undecodable.ok());
  EXPECT_EQ(undecodable.error(), "missing field `title`");

  auto invalid = show_native_notification(
      {{"notificationId", "a"}, {"title", "T"}, {"body", " \n "}}, kOfficeHost, center);
  ASSERT_TRUE(invalid.ok());
  ASSERT_FALSE(invalid->ok());
  EXPECT_EQ(invalid->error(), commands::CommandError::invalid_notification());
  EXPECT_TRUE(center.posted.empty());
}

TEST(ShowNativeNotification, ServiceRefusalCarriesItsMessage) {
  FakeCenter center;
  center.refusal = "The name is not activatable";
  auto shown = show_native_notification({{"notificationId", "a"}, {"title", "T"}, {"body", "B"}},
                                        kOfficeHost, center);
  ASSERT_TRUE(shown.ok());
  ASSERT_FALSE(shown->ok());
  EXPECT_EQ(shown->error().message(), "نمایش اعلان ممکن نشد: The name is not activatable");
}

}  // namespace
}  // namespace quellon::notifications
