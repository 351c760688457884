#include "common/posix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace quellon {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string os_error(int error) {
  return std::generic_category().message(error);
}

Result<int> wait_for_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  return status;
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
}

int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  UniqueFd output_read;
  UniqueFd output_write;
  if (options.output) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    output_read = UniqueFd(ends[0]);
    output_write = UniqueFd(ends[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0);
  if (options.output) posix_spawn_file_actions_adddup2(&actions, output_write.get(), 1);
  if (options.stdout_to_stderr) posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Only the child writes: the reading below ends when it closes its end.
  output_write.reset();
  if (options.output && spawned == 0) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(output_read.get(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
      if (n > 0) options.output->append(buffer, static_cast<size_t>(n));
    }
  }
  if (spawned != 0) return -1;
  auto status = wait_for_child(pid);
  return status.ok() && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace quellon
