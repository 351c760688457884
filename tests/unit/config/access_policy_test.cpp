/*
 * Checks which commands a caller may run, judged by command name, window label and caller origin.
 * The fixture builds a policy from the real build configuration and the router's command names, so
 * a change to either can break the expected counts. The tests go from the permissions and the
 * capability to the resolved table of grants, and then to check(), which returns the matching
 * grants or an error naming the command.
 */
#include "config/access_policy.h"

#include <gtest/gtest.h>

#include "commands/router.h"

namespace quellon::config {
namespace {

// Builds a non-local caller: the false is the local flag, and the origin goes through the same
// parser that the grant checks below use for their expected values.
CallerContext remote(std::string_view origin_text) {
  return {false, parse_origin_text(origin_text).value()};
}

class AccessPolicyTest : public ::testing::Test {
 protected:
  // The test framework constructs a new fixture for each test, so every test starts from its own
  // policy.
  AccessPolicy policy =
      AccessPolicy::make(make_build_config().value(), commands::Router::command_names());
};

TEST_F(AccessPolicyTest, SixteenPermissionsFromTheRouterList) {
  ASSERT_EQ(policy.permissions().size(), 16u);
  EXPECT_EQ(policy.permissions()[0].identifier, "allow-check-for-update");
  EXPECT_EQ(policy.permissions()[0].allowed, std::vector<std::string>{"check-for-update"});
  EXPECT_EQ(policy.permissions()[1].identifier, "deny-check-for-update");
  EXPECT_EQ(policy.permissions()[1].denied, std::vector<std::string>{"check-for-update"});
  EXPECT_EQ(policy.capability().identifier, "default");
  EXPECT_EQ(policy.capability().permissions.size(), 13u);
}

// The order of the grants is part of the contract: local first, then the office origin, then the
// development origin. The size is asserted first because the lines after it index up to grants[2].
TEST_F(AccessPolicyTest, ResolvedTableHasThreeGrantsPerOperationInOrder) {
  ASSERT_EQ(policy.table().size(), 13u);
  for (const auto& [command, grants] : policy.table()) {
    ASSERT_EQ(grants.size(), 3u) << command;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[1].remote, parse_origin_text("https://office.quellon.com").value());
    EXPECT_EQ(grants[2].remote, parse_origin_text("http://localhost:3002").value());
    for (const auto& grant : grants) EXPECT_EQ(grant.window_pattern, "main");
  }
}

struct Case {
  std::string command;
  std::string window;
  CallerContext caller;
  bool allowed;
};

TEST_F(AccessPolicyTest, EdgeCases) {
  const Case cases[] = {
      {"get-background-settings", "main", remote("https://office.quellon.com"), true},
      {"desktop-context", "main", remote("https://office.quellon.com:443"), true},
      {"install-update", "main", remote("http://localhost:3002"), true},
      {"event.listen", "main", remote("https://office.quellon.com"), true},
      {"event.emit_to", "main", remote("http://localhost:3002"), true},
      {"opener.open_url", "main", remote("https://office.quellon.com"), true},
      {"opener.open_url", "main", remote("https://api.quellon.com"), false},
      {"desktop-context", "main", {true, {}}, true},
      {"desktop-context", "main", remote("https://api.quellon.com"), false},
      {"desktop-context", "main", remote("https://office.quellon.com:8443"), false},
      {"desktop-context", "main", remote("http://office.quellon.com"), false},
      {"desktop-context", "main", remote("http://127.0.0.1:3002"), false},
      {"desktop-context", "main", remote("http://localhost:3003"), false},
      {"desktop-context", "other", remote("https://office.quellon.com"), false},
      {"desktop-context", "mainx", remote("https://office.quellon.com"), false},
      {"Desktop-Context", "main", remote("https://office.quellon.com"), false},
      {"desktop_context", "main", remote("https://office.quellon.com"), false},
      {"window.set_title", "main", remote("https://office.quellon.com"), false},
      {"dialog.message", "main", remote("https://office.quellon.com"), false},
      {"notification.is_permission_granted", "main", remote("https://office.quellon.com"), false},
      {"updater.check", "main", remote("https://office.quellon.com"), false},
      {"window_state.save_window_state", "main", remote("https://office.quellon.com"), false},
      {"deep_link.get_current", "main", remote("https://office.quellon.com"), false},
  };
  for (const auto& c : cases) {
    auto result = policy.check(c.command, c.window, c.window, c.caller);
    EXPECT_EQ(result.ok(), c.allowed)
        << c.command << " from " << c.caller.origin.scheme << "://" << c.caller.origin.host;
    // The error is read only from a result that failed; a wrongly allowed row has already been
    // reported by the line above.
    if (!c.allowed && !result.ok()) {
      EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
    }
  }
}

// All three grants for the command name the window "main", so the single result shows that the
// origin picked one of them.
TEST_F(AccessPolicyTest, AllowedCheckReturnsTheMatchedGrant) {
  auto result = policy.check("desktop-context", "main", "main", remote("http://localhost:3002"));
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ(result->front().remote.host, "localhost");
}

// A star may match nothing, as with the empty text, while a question mark needs exactly one
// character.
TEST(GlobMatch, Patterns) {
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  EXPECT_TRUE(glob_match("ma*", "main"));
  EXPECT_TRUE(glob_match("m?in", "main"));
  EXPECT_FALSE(glob_match("m?in", "mn"));
  EXPECT_TRUE(glob_match("*", ""));
}

}  // namespace
}  // namespace quellon::config
