// The command users and the desktop start. It hands the launch to the running instance when there
// is one; otherwise it becomes the shell beside it, with the same arguments and environment. It
// links neither GTK nor WebKit, so a later launch costs what a small program's start costs.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/posix.h"
#include "config/build_config.h"
#include "config/program_names.h"
#include "instance/client/later_launch.h"

using namespace quellon;

namespace {

// The shell's status for a start-up that failed.
constexpr int kStartFailed = 101;

int cannot_start(const std::string& what) {
  std::fprintf(stderr, "%.*s: cannot start the shell: %s\n",
               static_cast<int>(config::kLauncherFileName.size()), config::kLauncherFileName.data(),
               what.c_str());
  return kStartFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // The version an update replaced stays until the new shell has started: the shell removes it.
  switch (instance::hand_over_launch(config::kIdentifier, {argv, argv + argc})) {
    case instance::HandOver::Accepted:
      return 0;
    case instance::HandOver::NotAccepted:
      std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(config::kLauncherFileName.size()),
                   config::kLauncherFileName.data(),
                   static_cast<int>(instance::kNotAcceptedMessage.size()),
                   instance::kNotAcceptedMessage.data());
      return instance::kNotAcceptedStatus;
    case instance::HandOver::NoInstance:
      break;
  }

  const auto self = current_executable();
  if (!self.ok()) return cannot_start(self.error());
  const std::string shell = (self->parent_path() / config::kShellFileName).native();
  ::execv(shell.c_str(), argv);
  return cannot_start(shell + ": " + os_error(errno));
}
