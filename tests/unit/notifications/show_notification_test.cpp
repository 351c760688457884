/*
 * Drives show_native_notification from JSON to the notification service and back. A request can
 * end in three ways: it does not decode, which the returned status reports while the callback
 * stays uncalled; it decodes but is invalid, which the callback reports at once; or it is posted,
 * and the callback waits for the service. FakeCenter holds the waiting callbacks until a test
 * calls answer(), which makes that delay visible.
 */
#include "notifications/show_notification.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quellon::notifications {
namespace {

constexpr std::string_view kOfficeHost = "office.quellon.com";

using CommandResult = Result<Json, contract::CommandError>;

// Keeps what is posted; the service answers when the test calls answer().
class FakeCenter final : public platform::NotificationCenter {
 public:
  std::vector<platform::Notification> posted;
  std::vector<Posted> waiting;

  void post(const platform::Notification& notification, Posted done) override {
    posted.push_back(notification);
    waiting.push_back(std::move(done));
  }
  void answer(Result<uint32_t> outcome) {
    // Each waiting callback gets the same outcome; clearing the list keeps a second answer() from
    // calling them again.
    for (auto& done : waiting) done(outcome);
    waiting.clear();
  }
  void set_activation_listener(ActivationListener) override {}
};

// Both results of one call: decoded is the immediate status, and answer points to an optional that
// stays empty until the callback runs.
struct Shown {
  Status<> decoded;
  std::shared_ptr<std::optional<CommandResult>> answer;
};

Shown show(const Json& request, FakeCenter& center) {
  // Shared with the callback by value, because the callback may sit in FakeCenter::waiting after
  // show() has returned.
  auto answer = std::make_shared<std::optional<CommandResult>>();
  auto decoded = show_native_notification(request, kOfficeHost, center,
                                          [answer](CommandResult r) { answer->emplace(r); });
  return {decoded, answer};
}

TEST(ShowNativeNotification, PostsCleanedTextsWithTheLinkAndAnswersOnceTheServiceHasIt) {
  FakeCenter center;
  auto shown = show({{"notificationId", " a "},
                     {"title", " New\n\ttask "},
                     {"body", "<b>5</b> &  more"},
                     {"link", "  /tasks/42?tab=1 "}},
                    center);
  ASSERT_TRUE(shown.decoded.ok());
  ASSERT_EQ(center.posted.size(), 1u);
  EXPECT_EQ(center.posted[0].title, "New task");
  EXPECT_EQ(center.posted[0].body, "<b>5</b> & more");  // markup is the backend's concern
  // The id goes out with its spaces, though title and link are trimmed.
  EXPECT_EQ(center.posted[0].extra,
            (platform::NotificationData{{"quellon_link", "/tasks/42?tab=1"},
                                        {"quellon_notification_id", " a "}}));
  EXPECT_FALSE(*shown.answer) << "answered before the service did";
  center.answer(7u);
  ASSERT_TRUE(*shown.answer && (*shown.answer)->ok());
  // The three stars go through the shared_ptr, the optional and the Result to the Json, which is
  // null on success.
  EXPECT_EQ(***shown.answer, nullptr);
}

TEST(ShowNativeNotification, RefusalsPostNothing) {
  FakeCenter center;
  auto undecodable = show({{"notificationId", "a"}, {"body", "B"}}, center);
  ASSERT_FALSE(undecodable.decoded.ok());
  EXPECT_EQ(undecodable.decoded.error(), "missing field `title`");
  EXPECT_FALSE(*undecodable.answer);

  auto invalid = show({{"notificationId", "a"}, {"title", "T"}, {"body", " \n "}}, center);
  ASSERT_TRUE(invalid.decoded.ok());
  // Answered without center.answer(), so the refusal came before the service was involved.
  ASSERT_TRUE(*invalid.answer && !(*invalid.answer)->ok());
  EXPECT_EQ((*invalid.answer)->error(), contract::CommandError::invalid_notification());
  EXPECT_TRUE(center.posted.empty());
}

TEST(ShowNativeNotification, ServiceRefusalCarriesItsMessage) {
  FakeCenter center;
  auto shown = show({{"notificationId", "a"}, {"title", "T"}, {"body", "B"}}, center);
  center.answer(fail("The name is not activatable"));
  ASSERT_TRUE(*shown.answer && !(*shown.answer)->ok());
  // The service's own text follows the fixed Persian prefix unchanged.
  EXPECT_EQ((*shown.answer)->error().message(),
            "نمایش اعلان ممکن نشد: The name is not activatable");
}

}  // namespace
}  // namespace quellon::notifications
