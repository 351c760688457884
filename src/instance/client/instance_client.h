#pragma once

#include <string>
#include <string_view>

namespace quellon::instance {

enum class SetupOutcome {
  // The running instance took the message: exit with code 0 at once, without exit hooks.
  SecondInstance,
  // Nobody listens at the path (any leftover file is gone): start the listener.
  FirstInstance,
  // The socket cannot be used (permissions, path too long, another user's file, a listener that
  // did not take the message): run on without single-instance service.
  NormalInstance,
};

// Hands `message` (see encode_message) to the instance listening at `socket_path`, or finds out
// that this process should claim the role. Only a socket file and a listener owned by this
// user are trusted.
SetupOutcome forward_or_claim(const std::string& socket_path, std::string_view message);

enum class HandOver {
  Accepted,     // the running instance took the launch
  NoInstance,   // none of this user's listens
  NotAccepted,  // one listens but did not answer that it took the launch
};

// Hands `message` to the instance listening at `socket_path` with the same checks, and leaves
// everything as it is when none of this user's answers: claiming the role (and removing a
// leftover file) stays with forward_or_claim.
HandOver send_to_running_instance(const std::string& socket_path, std::string_view message);

// The process's working directory as raw bytes; empty when it cannot be determined.
std::string current_directory();

}  // namespace quellon::instance
