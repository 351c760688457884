/*
 * Checks how a POST to the custom scheme becomes a command with arguments: the path gives the
 * name, and the content type decides whether the body is read as JSON or kept as bytes. Requests
 * of the wrong shape and bodies that are not readable JSON fail with different errors.
 */
#include "bridge/scheme_request.h"

#include <gtest/gtest.h>

namespace quellon::bridge {
namespace {

TEST(SchemeRequest, ReadsTheCommandAndTheBodyOfEitherKind) {
  auto json = read_scheme_call(
      {"POST", "/set-background-enabled", "application/json", R"({"enabled": false})"});
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json->command, "set-background-enabled");
  EXPECT_EQ(json->args, Json({{"enabled", false}}));

  // The name is percent-decoded: %20 is a space and E2 80 8C is the UTF-8 form of U+200C. The
  // body's length is given because it starts with a zero byte, where a plain C string would end.
  auto bytes = read_scheme_call(
      {"POST", "/x%20y%E2%80%8C", "application/octet-stream", std::string_view("\0\xFF", 2)});
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes->command, "x y\u200C");
  EXPECT_EQ(bytes->args, Json::binary({0x00, 0xFF}));

  auto empty = read_scheme_call({"POST", "/desktop-context", "", ""});
  ASSERT_TRUE(empty.ok());
  // No body and no content type count as a call without arguments.
  EXPECT_EQ(empty->args, Json::object());
}

TEST(SchemeRequest, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    SchemeRequest request;
    std::string_view error;
  };
  // The brackets balance, so depth is the one reason to refuse this text.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const Case cases[] = {
      {"no path at all", {"POST", "", "", ""}, kUnsupportedRequest},
      {"only the slash", {"POST", "/", "", ""}, kUnsupportedRequest},
      {"a path without its slash", {"POST", "desktop-context", "", ""}, kUnsupportedRequest},
      {"a name that is not UTF-8", {"POST", "/%FF", "application/json", "{}"}, kUnsupportedRequest},
      {"a broken UTF-8 sequence", {"POST", "/a%E2%80", "", ""}, kUnsupportedRequest},
      {"not a POST", {"GET", "/desktop-context", "", ""}, kUnsupportedRequest},
      {"a form body",
       {"POST", "/desktop-context", "multipart/form-data", "--x--"},
       kUnsupportedRequest},
      {"text that is not JSON",
       {"POST", "/desktop-context", "application/json", "{"},
       kBodyNotJson},
      {"JSON nested too deep",
       {"POST", "/desktop-context", "application/json", deep},
       kBodyNotJson},
  };
  for (const auto& c : cases) {
    auto call = read_scheme_call(c.request);
    ASSERT_FALSE(call.ok()) << c.what;
    EXPECT_EQ(call.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace quellon::bridge
