// The update installer's privileged step, run by pkexec: quellon-update-helper SIGNATURE VERSION,
// with the update archive (or package) on standard input. It replaces the installation it belongs
// to, whose key is compiled in and whose installer kind is recorded in it; its one answer, a
// failure's message, goes to standard output.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/build_options.h"
#include "config/installer_kind.h"
#include "config/program_names.h"
#include "update/install/administrator_install.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SIGNATURE VERSION < ARCHIVE\n", argv[0]);
    return 2;
  }
  std::string archive;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      std::perror("reading the archive");
      return 2;
    }
    archive.append(buffer, static_cast<size_t>(n));
  }
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::printf("%s\n", error.message().c_str());
    return 1;
  }
  const auto installed = quellon::update::install_as_administrator(
      archive, {.installed = self.parent_path(),
                .executables = {std::string(quellon::config::kLauncherFileName),
                                std::string(quellon::config::kShellFileName)},
                .pubkey = QUELLON_UPDATE_PUBKEY,
                .installer_kind = quellon::config::recorded_installer_kind(),
                .signature = argv[1],
                .version = argv[2]});
  if (!installed.ok()) {
    std::printf("%s\n", installed.error().c_str());
    return 1;
  }
  return 0;
}
