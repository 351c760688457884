#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellon::instance {

// The running instance's one-byte answer once it has taken a message; a launch that does not get
// it was not accepted.
inline constexpr char kMessageAccepted = '\x06';

// The most a message may hold: far more than any command line (the arguments' own limit is a few
// megabytes in all, a launch has a handful), and a cap on what a peer can make the instance keep.
inline constexpr size_t kMaxMessageBytes = size_t{256} * 1024;

// What a later launch tells the running instance: its working directory and its arguments.
struct InstanceMessage {
  std::string cwd;
  std::vector<std::string> args;

  bool operator==(const InstanceMessage&) const = default;
};

// cwd, two NUL bytes, then the arguments joined by single NUL bytes. Ill-formed UTF-8 in any of
// them becomes U+FFFD.
std::string encode_message(std::string_view cwd, const std::vector<std::string>& args);

// Empty when `bytes` is not valid UTF-8. Without a NUL pair the directory is empty and the
// argument list is one empty string.
std::optional<InstanceMessage> parse_message(std::string_view bytes);

}  // namespace quellon::instance
