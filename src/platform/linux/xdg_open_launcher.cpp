#include "platform/linux/xdg_open_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace quellon::platform::linux_backend {
namespace {

// Owns the spawn attributes so every return path releases them.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // stdin and stdout on /dev/null; stderr stays for the handler's own messages. Nothing else
  // of ours (sockets, files) reaches the handler, and it starts with default signal handling
  // whatever the event loop has blocked.
  int prepare() {
    if (int e = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
      return e;
    if (int e =
            posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
      return e;
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1)) return e;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int e = posix_spawnattr_setsigmask(&attributes_, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attributes_, &all)) return e;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

Status<> XdgOpenLauncher::open(const std::string& url) {
  SpawnSetup setup;
  if (int error = setup.prepare())
    return fail("xdg-open could not be prepared: " + std::string(std::strerror(error)));

  // The URL is a parser's serialisation and starts with its scheme, so it cannot be read as an
  // option.
  char program[] = "xdg-open";
  std::string argument = url;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid = 0;
  if (int error = posix_spawnp(&pid, program, setup.actions(), setup.attributes(), argv, environ))
    return fail("xdg-open could not be started: " + std::string(std::strerror(error)));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return fail("waiting for xdg-open failed: " + std::string(std::strerror(errno)));
  }
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return Ok{};
    return fail("xdg-open exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  return fail("xdg-open ended by signal " + std::to_string(WTERMSIG(status)));
}

}  // namespace quellon::platform::linux_backend
