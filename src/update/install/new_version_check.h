#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/posix.h"
#include "common/result.h"

namespace quellon::update {

// The unpacked tree (the open directory `root`) holds each of `executables` as a regular file (not
// a link) that every user may run; the failure names the first that is missing or wrong.
Status<> check_new_tree(int root, const std::vector<std::string>& executables);

struct StartCheck {
  std::string version;  // what the programs must answer to --version
  // Whom they run as; the caller when empty. The administrator's helper always names the user.
  std::optional<RunAs> user{};
  std::chrono::milliseconds time_limit{20000};
};

// Runs `name` from the open directory `dir` with --version and a clean environment, as a user
// starts it: it must print a line ending in the version and exit 0 within the time limit, so the
// dynamic loader found every library and its main ran. Fails with the reason: the system's, the
// program's last line on standard error, its exit status, or what it printed instead.
Status<> check_starts(int dir, const std::string& name, const StartCheck& check);

}  // namespace quellon::update
