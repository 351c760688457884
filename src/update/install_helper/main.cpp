// The update installer's privileged step, run by pkexec: quellon-update-helper SIGNATURE VERSION,
// with the update archive (or package) on standard input. It replaces the installation it belongs
// to, whose key is compiled in and whose installer kind is recorded in it; its one answer, a
// failure's message, goes to standard output.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/posix.h"
#include "config/build_options.h"
#include "config/build_version.h"
#include "config/installer_kind.h"
#include "config/program_names.h"
#include "update/install/administrator_install.h"

namespace {

// The user who asked, as pkexec names them; nobody when that is unknown or the administrator, so
// the new version never starts with administrator rights.
quellon::RunAs asking_user() {
  constexpr quellon::RunAs kNobody{65534, 65534};
  const char* named = std::getenv("PKEXEC_UID");
  if (!named || !*named) return kNobody;
  char* end = nullptr;
  const unsigned long uid = std::strtoul(named, &end, 10);
  const passwd* entry = *end == '\0' && uid != 0 ? getpwuid(static_cast<uid_t>(uid)) : nullptr;
  if (!entry) return kNobody;
  return {entry->pw_uid, entry->pw_gid};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIGNATURE VERSION < ARCHIVE\n", argv[0]);
    return 2;
  }
  const auto archive = quellon::read_all(STDIN_FILENO);
  if (!archive.ok()) {
    std::fprintf(stderr, "reading the archive: %s\n", archive.error().c_str());
    return 2;
  }
  const auto self = quellon::current_executable();
  if (!self.ok()) {
    std::printf("%s\n", self.error().c_str());
    return 1;
  }
  const auto installed = quellon::update::install_as_administrator(
      *archive, {.installed = self->parent_path(),
                 .executables = {std::string(quellon::config::kLauncherFileName),
                                 std::string(quellon::config::kShellFileName)},
                 .pubkey = QUELLON_UPDATE_PUBKEY,
                 .installer_kind = quellon::config::recorded_installer_kind(),
                 .current_version = std::string(quellon::config::build_version()),
                 .signature = argv[1],
                 .version = argv[2],
                 .user = asking_user()});
  if (!installed.ok()) {
    std::printf("%s\n", installed.error().c_str());
    return 1;
  }
  return 0;
}
