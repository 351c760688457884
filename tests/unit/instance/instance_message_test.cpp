/*
 * Checks the socket path and the byte format that carries a launch: the directory, two NULs, then
 * the arguments separated by single NULs. Encoding and parsing are first pinned to literal bytes,
 * then run against each other.
 */
#include "instance/client/instance_message.h"

#include <gtest/gtest.h>

#include "instance/client/socket_path.h"

namespace quellon::instance {
namespace {

using namespace std::string_literals;

TEST(SocketPath, ReplacesDotsAndDashesInsideTheRuntimeDirectory) {
  struct Case {
    std::string identifier;
    std::string runtime_dir;
    std::string expected;
  };
  // An empty or relative runtime directory falls back to /tmp, and a trailing slash is not
  // doubled.
  const Case cases[] = {
      {"com.quellon.officedesktop", "/run/user/1000",
       "/run/user/1000/com_quellon_officedesktop_si.sock"},
      {"a.b-c", "", "/tmp/a_b_c_si.sock"},
      {"a.b-c", "/run/user/0/", "/run/user/0/a_b_c_si.sock"},
      {"a.b-c", "relative/dir", "/tmp/a_b_c_si.sock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(socket_path(c.identifier, c.runtime_dir), c.expected) << c.runtime_dir;
  }
}

TEST(InstanceMessage, EncodesDirectoryNulPairAndNulSeparatedArguments) {
  EXPECT_EQ(encode_message("/home/u", {"/opt/quellon/quellon", "quellon://doc/1", ""}),
            "/home/u\0\0/opt/quellon/quellon\0quellon://doc/1\0"s);
  EXPECT_EQ(encode_message("", {"/bin/q"}), "\0\0/bin/q"s);
  // Invalid bytes become U+FFFD (EF BF BD), so the message stays valid UTF-8, which parse_message
  // insists on.
  EXPECT_EQ(encode_message("/h\xFFme", {"a\xC3", "b"}), "/h\xEF\xBF\xBDme\0\0a\xEF\xBF\xBD\0b"s);
}

TEST(InstanceMessage, ParsesAtTheFirstNulPair) {
  struct Case {
    std::string bytes;
    std::optional<InstanceMessage> expected;
  };
  // A single NUL before the pair stays in the directory, while after it each NUL splits: "\0a\0"
  // gives "", "a", "". A missing pair is no error, but invalid UTF-8 on either side is.
  const Case cases[] = {
      {"/home/u\0\0/bin/q\0--flag"s, InstanceMessage{"/home/u", {"/bin/q", "--flag"}}},
      {"\0\0/bin/q"s, InstanceMessage{"", {"/bin/q"}}},
      {"/d\0\0"s, InstanceMessage{"/d", {""}}},
      {"/d\0\0\0a\0"s, InstanceMessage{"/d", {"", "a", ""}}},
      {"/d\0x\0\0y"s, InstanceMessage{"/d\0x"s, {"y"}}},
      {"no pair\0here"s, InstanceMessage{"", {""}}},
      {"", InstanceMessage{"", {""}}},
      {"/d\0\0\xFF"s, std::nullopt},
      {"\xED\xA0\x80\0\0a"s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto parsed = parse_message(c.bytes);
    // Stops on a mismatch, so `expected` holds a value wherever it is dereferenced below.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(parsed->cwd, c.expected->cwd);
      EXPECT_EQ(parsed->args, c.expected->args);
    }
  }
}

TEST(InstanceMessage, RoundTripsWhatTheSenderEncodes) {
  // D9 85 is one valid two-byte character; invalid bytes would not survive the trip.
  const InstanceMessage sent{"/home/\xD9\x85", {"/bin/q", "", "quellon://x y"}};
  EXPECT_EQ(parse_message(encode_message(sent.cwd, sent.args)), sent);
}

}  // namespace
}  // namespace quellon::instance
