#include "update/client/install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/posix.h"
#include "update/install/administrator_install.h"
#include "update/install/replace_application.h"

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* kAdminMoveFailed = "Failed to move the new app into place";
constexpr const char* kInstallAbandoned = "the installation was abandoned as the app quit";

// Absolute, without "." or ".." and without a trailing separator, so that the name, the parent
// folder and every argument handed to a tool are what they look like.
fs::path application_path(const fs::path& location) {
  fs::path path = fs::absolute(location).lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

// The archive as the helper's standard input: a sealed memory file, so its bytes cannot change
// once handed over (the helper verifies what it reads in any case).
Result<UniqueFd> sealed_memory_file(std::string_view bytes) {
  UniqueFd fd(memfd_create("quellon-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) return fail(os_error(errno));
  QUELLON_TRY(write_all(fd.get(), bytes));
  fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  lseek(fd.get(), 0, SEEK_SET);
  return fd;
}

// The helper runs with administrator rights, so it is the installed (administrator-owned) one,
// never one from the download. It answers on standard output with the failure's message; an
// elevation that was refused or dismissed answers nothing. A stop while the prompt waits ends the
// prompt's process group: nothing is installed.
Status<> install_with_administrator_rights(const VerifiedUpdate& update, const fs::path& installed,
                                           const InstallOptions& options) {
  const UniqueFd archive = QUELLON_TRY_VALUE(sealed_memory_file(update.archive));
  std::string answer;
  auto outcome = run_program({options.elevation_program, (installed / kInstallHelperName).native(),
                              std::string(update.signature), std::string(update.version)},
                             {.stdin_fd = archive.get(), .output = &answer, .stop = options.stop});
  if (outcome.ok() && outcome->ended) return fail(kInstallAbandoned);
  if (outcome.ok() && outcome->status == 0) return Ok{};
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  if (outcome.ok() && outcome->status == 1 && !answer.empty()) return fail(answer);
  return fail(kAdminMoveFailed);
}

// The user's own folders, opened once for the installer's steps.
UniqueFd open_folder(const fs::path& folder) {
  if (folder.empty()) return {};
  return UniqueFd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

bool may_write(const fs::path& folder) {
  return access(folder.c_str(), W_OK) == 0 || (errno != EACCES && errno != EPERM);
}

}  // namespace

Result<InstallOptions> default_install_options(std::string_view installer_kind) {
  auto executable = QUELLON_TRY_VALUE(current_executable());
  InstallOptions options;
  options.installed_location = executable.parent_path();
  const char* temp = getenv("TMPDIR");
  options.temp_dir = temp && *temp ? temp : "/tmp";
  const char* home = getenv("HOME");
  if (home && *home) options.home_dir = home;
  if (!installer_kind.empty()) options.installer_kind = std::string(installer_kind);
  return options;
}

Result<fs::path> choose_working_base(const fs::path& installed_location, const fs::path& temp_dir) {
  const fs::path installed = application_path(installed_location);
  struct stat app {};
  if (stat(installed.c_str(), &app) != 0) return fail(os_error(errno));
  struct stat candidate {};
  // Relative to the folder it was set in, a relative $TMPDIR would name another folder for the
  // helper; only an absolute one is used.
  if (temp_dir.is_absolute() && stat(temp_dir.c_str(), &candidate) == 0 &&
      candidate.st_dev == app.st_dev) {
    return temp_dir;
  }
  const fs::path parent = installed.parent_path();
  if (stat(parent.c_str(), &candidate) == 0 && candidate.st_dev == app.st_dev) return parent;
  return fail("temp directory is not on the same mount point as the app");
}

Result<fs::path> install_update(const VerifiedUpdate& update, const InstallOptions& options) {
  const fs::path installed = application_path(options.installed_location);
  struct stat info {};
  if (stat(installed.c_str(), &info) != 0) return fail(os_error(errno));

  fs::path previous;
  // A package belongs to dpkg, and a folder the user may not write to needs the administrator:
  // both go straight to the helper, before anything is unpacked where the user could change it.
  bool elevate = options.installer_kind == "deb" || !may_write(installed.parent_path());
  if (!elevate) {
    const auto base = QUELLON_TRY_VALUE(choose_working_base(installed, options.temp_dir));
    const UniqueFd folder = open_folder(installed.parent_path());
    const UniqueFd working_base = open_folder(base);
    const UniqueFd home = open_folder(options.home_dir);
    if (!folder.valid() || !working_base.valid()) return fail(os_error(errno));
    auto replaced = replace_application(update.archive,
                                        {.folder = {folder.get(), installed.parent_path()},
                                         .name = installed.filename().native(),
                                         .working_base = {working_base.get(), base},
                                         .executables = options.executables,
                                         .start = {.version = std::string(update.version)},
                                         .keep_folders = {{folder.get(), installed.parent_path()},
                                                          {home.get(), options.home_dir}}});
    if (replaced.ok()) {
      previous = replaced->path;
    } else if (replaced.error().permission) {
      elevate = true;
    } else {
      return fail(replaced.error().message);
    }
  }
  if (elevate) QUELLON_TRY(install_with_administrator_rights(update, installed, options));
  run_and_wait({"touch", installed.native()});  // the outcome does not matter
  return previous;
}

}  // namespace quellon::update
