#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace quellon {

// Owns a file descriptor and closes it. A moved-from holder owns nothing.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// The system's text for an errno value.
std::string os_error(int error);

// Waits for the child `pid` to end, through interruptions: its wait status, or the system's text
// when waiting fails.
Result<int> wait_for_child(pid_t pid);

// The path of the running executable.
Result<std::filesystem::path> current_executable();

struct RunOptions {
  int stdin_fd = -1;              // standard input, else the caller's
  bool stdout_to_stderr = false;  // the program's standard output joins standard error
  std::string* output = nullptr;  // collects standard output when set
};

// Spawns `argv` (the program looked up in PATH, no shell) and waits: its exit status, or -1 when
// it could not run or did not exit normally.
int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace quellon
