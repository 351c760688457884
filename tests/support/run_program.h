#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellon::support {

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not start or did not exit normally
  std::string out;
  std::string err;
};

// Runs a program with an argument vector (no shell) and collects what it printed. Standard input
// is `input`, by default /dev/null, so a program that would prompt gets end of file instead.
ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::filesystem::path& input = "/dev/null");

}  // namespace quellon::support
