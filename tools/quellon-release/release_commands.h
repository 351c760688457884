#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quellon::release {

// Exit statuses of the tool.
inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

// The whole usage text (--help).
std::string usage_text();

// Runs the subcommand `command` with the arguments after it; reports to `out` and `err`.
int run_release_command(const std::string& command, const std::vector<std::string>& args,
                        std::ostream& out, std::ostream& err);

}  // namespace quellon::release
