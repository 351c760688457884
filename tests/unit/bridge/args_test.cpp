/*
 * Pins the exact texts with which typed argument lookup refuses a wrong type or a missing key,
 * including how the offending value is quoted, and checks that a good value passes.
 */
#include "bridge/args.h"

#include <gtest/gtest.h>

namespace quellon::bridge {
namespace {

TEST(Args, ExactRejectionTexts) {
  const Json args = {{"enabled", "false"}, {"url", 5}};
  EXPECT_EQ(bool_arg(args, "enabled", "set-background-enabled").error(),
            "invalid args `enabled` for command `\"set-background-enabled\"`: invalid type: "
            "string \"false\", expected a boolean");
  EXPECT_EQ(bool_arg(Json::object(), "enabled", "set-background-enabled").error(),
            "invalid args `enabled` for command `\"set-background-enabled\"`: command "
            "\"set-background-enabled\" missing required key enabled");
  EXPECT_EQ(string_arg(args, "url", "open-external-url").error(),
            "invalid args `url` for command `\"open-external-url\"`: invalid type: integer `5`, "
            "expected a string");
  // A default Json is null, not an object, and must be refused as well. An extra key beside the
  // wanted one does no harm.
  EXPECT_FALSE(bool_arg(Json(), "enabled", "set-background-enabled").ok());
  EXPECT_TRUE(*bool_arg({{"enabled", true}, {"extra", 1}}, "enabled", "set-background-enabled"));
}

}  // namespace
}  // namespace quellon::bridge
