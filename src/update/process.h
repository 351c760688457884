#pragma once

#include <string>
#include <vector>

namespace quellon::update {

struct RunOptions {
  int stdin_fd = -1;              // standard input, else the caller's
  bool stdout_to_stderr = false;  // the program's standard output joins standard error
  std::string* output = nullptr;  // collects standard output when set
};

// Spawns `argv` (the program looked up in PATH, no shell) and waits: its exit status, or -1 when
// it could not run or did not exit normally.
int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace quellon::update
