#include "update/install/new_version_check.h"

#include "common/posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace quellon::update {

Status<> check_new_tree(const std::filesystem::path& root,
                        const std::vector<std::string>& executables) {
  constexpr mode_t kEveryoneMayRun = S_IXUSR | S_IXGRP | S_IXOTH;
  for (const std::string& name : executables) {
    struct stat st {};
    if (lstat((root / name).c_str(), &st) != 0) return fail("the update has no " + name);
    if (!S_ISREG(st.st_mode) || (st.st_mode & kEveryoneMayRun) != kEveryoneMayRun)
      return fail("the update's " + name + " is not an executable file");
  }
  return Ok{};
}

Status<> check_starts(const std::filesystem::path& executable) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail(std::generic_category().message(errno));
  const pid_t checker = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return fail(std::generic_category().message(error));
  }
  if (pid == 0) {
    // A successful exec stops the child with SIGTRAP before the new program runs; a failed one
    // sends its errno through the pipe, which a successful exec closes.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    }
    // Should the checker die while the child is stopped, the child must not go on to run, nor
    // stay stopped under whoever inherits it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != checker) _exit(127);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    const char* argv[] = {executable.c_str(), nullptr};
    const char* envp[] = {nullptr};
    execve(executable.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  const bool reported = read(report[0], &error, sizeof error) == sizeof error;
  close(report[0]);
  const bool stopped = WIFSTOPPED(status);
  if (stopped) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (reported) return fail(os_error(error));
  if (!stopped) return fail("it ended before it started");
  return Ok{};
}

}  // namespace quellon::update
