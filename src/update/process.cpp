/*
 * Starts a program with posix_spawnp, optionally feeds its standard input from a descriptor and
 * collects its standard output through a pipe, then waits for its exit status.
 */
#include "update/process.h"

#include "common/posix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace quellon::update {

int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int output[2] = {-1, -1};
  if (options.output && pipe2(output, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, 0);
  if (options.output) posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  // File actions run in the order added, so with output also set this one wins and the pipe
  // receives nothing from descriptor 1.
  if (options.stdout_to_stderr) posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (options.output) {
    // The parent's copy of the write end has to go first, or read would never report end of file.
    close(output[1]);
    if (spawned == 0) {
      char buffer[4096];
      ssize_t n = 0;
      // Reading to the end before waiting keeps a child with more output than the pipe holds from
      // blocking forever.
      while ((n = read(output[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) options.output->append(buffer, static_cast<size_t>(n));
      }
    }
    close(output[0]);
  }
  if (spawned != 0) return -1;
  auto status = wait_for_child(pid);
  return status.ok() && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace quellon::update
