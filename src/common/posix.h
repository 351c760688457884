#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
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

// Writes all of `bytes` to `fd` through interruptions and short writes: the system's text when a
// write fails. A socket whose peer has gone fails with EPIPE instead of raising SIGPIPE.
Status<> write_all(int fd, std::string_view bytes);

// Reads `fd` to its end through interruptions: the bytes, or the system's text when a read fails.
Result<std::string> read_all(int fd);

// Waits for the child `pid` to end, through interruptions: its wait status, or the system's text
// when waiting fails.
Result<int> wait_for_child(pid_t pid);

// The path of the running executable.
Result<std::filesystem::path> current_executable();

// Creates a directory named `prefix` and six random letters or digits in `dir`, with `mode` (less
// the umask): its name.
Result<std::string> make_unique_directory_at(int dir, std::string_view prefix, mode_t mode);

// Removes `name` in `dir` and, when it is a directory, everything below it. Links are removed,
// never followed.
Status<> remove_tree_at(int dir, const std::string& name);

struct RunAs {
  uid_t uid;
  gid_t gid;
};

struct RunOptions {
  int stdin_fd = -1;              // standard input, else the caller's
  bool stdout_to_stderr = false;  // the program's standard output joins standard error
  std::string* output = nullptr;  // collects standard output when set
  std::string* errors = nullptr;  // collects standard error when set
  // The program runs in a process group of its own, which is ended (SIGTERM, SIGKILL a second
  // later) when `stop` is requested or `time_limit` (when not zero) has passed.
  std::stop_token stop{};
  std::chrono::milliseconds time_limit{0};
  // Runs as this user with no supplementary groups (the caller must be allowed to become it).
  std::optional<RunAs> user{};
  // Runs this opened file instead of looking argv[0] up in PATH.
  int executable_fd = -1;
  // The program's whole environment, else the caller's.
  const std::vector<std::string>* environment = nullptr;
};

struct RunOutcome {
  int status = -1;     // the exit status, or -1 when it did not exit normally
  bool ended = false;  // its group was ended: stopped or out of time
  bool timed_out = false;
};

// Starts `argv` (no shell) and waits: how it ended, or the system's text when it could not start.
Result<RunOutcome> run_program(const std::vector<std::string>& argv,
                               const RunOptions& options = {});

// run_program's exit status, or -1 when it could not run or did not exit normally.
int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace quellon
