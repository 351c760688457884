/*
 * Pins the values the application is built with: the content security policy, the identity, the
 * main window, the updater and the frontend address. Both tests build the configuration through
 * make_build_config() and stop if that fails, because the fields can be read only from a
 * successful result.
 */
#include "config/build_config.h"

#include <gtest/gtest.h>

namespace quellon::config {
namespace {

// The policy is compared as one string, so the order of directives and sources counts as well as
// their presence. The adjacent literals join without a separator; the spaces and semicolons inside
// them are the only ones.
TEST(BuildConfig, ContentSecurityPolicyIsExact) {
  auto config = make_build_config();
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->content_security_policy,
            "default-src 'self' https://office.quellon.com http://localhost:3002; "
            "base-uri 'self'; object-src 'none'; frame-ancestors 'none'; "
            "connect-src 'self' https://office.quellon.com https://api.quellon.com "
            "http://localhost:3002 http://localhost:8000; "
            "img-src 'self' data: blob: https://office.quellon.com https://cdn.quellon.com; "
            "font-src 'self' data: https://office.quellon.com https://cdn.quellon.com; "
            "style-src 'self' 'unsafe-inline' https://office.quellon.com https://cdn.quellon.com; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://office.quellon.com "
            "https://cdn.quellon.com; "
            "form-action 'self' https://office.quellon.com");
}

TEST(BuildConfig, IdentityWindowAndUpdaterValues) {
  auto config = make_build_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->product_name, "Quellon Office");
  EXPECT_EQ(config->version, "0.1.5");
  EXPECT_EQ(config->identifier, "com.quellon.officedesktop");
  EXPECT_EQ(config->identifier.size(), 25u);
  EXPECT_EQ(config->main_window.label, "main");
  EXPECT_EQ(config->main_window.title, "Quellon Office");
  EXPECT_EQ(config->main_window.width, 1280);
  EXPECT_EQ(config->main_window.height, 820);
  EXPECT_EQ(config->main_window.min_width, 960);
  EXPECT_EQ(config->main_window.min_height, 640);
  EXPECT_EQ(config->default_icon_rgba.size(), 4096u);
  EXPECT_EQ(config->updater.pubkey.size(), 152u);
  // The expected JSON is assembled from the typed updater fields, so the two forms cannot drift
  // apart. It also fixes compact output, the key order and a single endpoint.
  EXPECT_EQ(config->plugin_settings.dump(),
            R"({"updater":{"endpoints":[")" + config->updater.endpoints.at(0) + R"("],"pubkey":")" +
                config->updater.pubkey + R"(","windows":{"installMode":"passive"}}})");
  EXPECT_EQ(config->capabilities, std::vector<std::string>{"default"});
  EXPECT_TRUE(config->frontend_url == "https://office.quellon.com/" ||
              config->frontend_url == "http://localhost:3002/");
  // Ties the address to the build kind: localhost exactly when development is set, the office
  // address otherwise.
  EXPECT_EQ(config->frontend_url == "http://localhost:3002/", config->development);
}

}  // namespace
}  // namespace quellon::config
