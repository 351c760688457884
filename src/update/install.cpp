#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "update/admin_swap.h"
#include "update/archive_extract.h"

extern char** environ;

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* kAdminMoveFailed = "Failed to move the new app into place";
constexpr const char* kLeftAt =
    "failed to install the update and to restore the previous app, which was left at ";

std::string os_error(int error) {
  return std::generic_category().message(error);
}

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Absolute, without "." or ".." and without a trailing separator, so that the name, the parent
// folder and every argument handed to a tool are what they look like.
fs::path application_path(const fs::path& location) {
  fs::path path = fs::absolute(location).lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
    path = path.parent_path();
  }
  return path;
}

Result<fs::path> make_unique_directory(const fs::path& base, const std::string& prefix) {
  std::string name = (base / (prefix + "XXXXXX")).native();
  if (!mkdtemp(name.data())) return fail(os_error(errno));
  return fs::path(name);
}

// Spawns `argv` (the program looked up in PATH) and waits: its exit status, or -1 when it could
// not run or did not exit normally.
int run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The backup and extraction directories; removed when the installation ends unless the old
// application had to be left in the backup.
struct WorkingDirectories {
  fs::path backup;
  fs::path extraction;
  bool keep_backup = false;

  ~WorkingDirectories() {
    std::error_code ignored;
    if (!extraction.empty()) fs::remove_all(extraction, ignored);
    if (!backup.empty() && !keep_backup) fs::remove_all(backup, ignored);
  }
};

// Plain moves for file systems without an atomic exchange: 0, or the errno that stopped them
// after the installed application was put back.
int move_with_backup(const fs::path& new_app, const fs::path& installed,
                     const fs::path& backup_path) {
  if (rename(installed.c_str(), backup_path.c_str()) != 0) return errno;
  if (rename(new_app.c_str(), installed.c_str()) != 0) {
    const int error = errno;
    rename(backup_path.c_str(), installed.c_str());
    return error;
  }
  return 0;
}

Status<> put_new_app_in_place(const fs::path& new_app, const fs::path& installed,
                              const fs::path& backup_path, const std::string& elevation_program) {
  if (renameat2(AT_FDCWD, new_app.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
    return Ok{};
  }
  int error = errno;
  if (!is_permission_error(error)) {
    error = move_with_backup(new_app, installed, backup_path);
    if (error == 0) return Ok{};
    if (!is_permission_error(error)) return fail(os_error(error));
  }
  // The helper runs as administrator, so it comes from the installed (administrator-owned)
  // application, never from the downloaded copy.
  const fs::path helper = installed / kSwapHelperName;
  const std::string command = admin_swap_command(helper, new_app, installed, backup_path);
  if (run_and_wait({elevation_program, "/bin/sh", "-c", command}) != 0) {
    return fail(kAdminMoveFailed);
  }
  return Ok{};
}

// Moves without replacing anything already at `to`.
bool move_no_replace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;  // the file system cannot refuse to replace by itself
  return !entry_exists(to) && rename(from.c_str(), to.c_str()) == 0;
}

// After a failed replacement: when the installed location is gone but the backup is whole, keep
// the old application under a recognisable name and say where it is.
Failure<std::string> recover(const std::string& error, const fs::path& installed,
                             const fs::path& home_dir, WorkingDirectories& dirs) {
  const fs::path backup_path = dirs.backup / "current_app";
  if (entry_exists(installed) || !entry_exists(backup_path)) return fail(error);
  const std::string name = previous_version_name(installed);
  for (const fs::path& folder : {installed.parent_path(), home_dir}) {
    if (folder.empty()) continue;
    const fs::path kept = folder / name;
    if (move_no_replace(backup_path, kept)) return fail(kLeftAt + kept.native());
  }
  dirs.keep_backup = true;
  return fail(kLeftAt + backup_path.native());
}

}  // namespace

Result<InstallOptions> default_install_options() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  InstallOptions options;
  options.installed_location = executable.parent_path();
  const char* temp = getenv("TMPDIR");
  options.temp_dir = temp && *temp ? temp : "/tmp";
  const char* home = getenv("HOME");
  if (home && *home) options.home_dir = home;
  return options;
}

Result<fs::path> choose_working_base(const fs::path& installed_location, const fs::path& temp_dir) {
  const fs::path installed = application_path(installed_location);
  struct stat app {};
  if (stat(installed.c_str(), &app) != 0) return fail(os_error(errno));
  struct stat candidate {};
  if (!temp_dir.empty() && stat(temp_dir.c_str(), &candidate) == 0 &&
      candidate.st_dev == app.st_dev) {
    return temp_dir;
  }
  const fs::path parent = installed.parent_path();
  if (stat(parent.c_str(), &candidate) == 0 && candidate.st_dev == app.st_dev) return parent;
  return fail("temp directory is not on the same mount point as the app");
}

std::string previous_version_name(const fs::path& installed_location) {
  const fs::path name = application_path(installed_location).filename();
  std::string result = name.stem().native() + " (previous version)";
  if (name.has_extension()) result += name.extension().native();
  return result;
}

Status<> install_update(std::string_view archive, const InstallOptions& options) {
  const fs::path installed = application_path(options.installed_location);
  struct stat info {};
  if (stat(installed.c_str(), &info) != 0) return fail(os_error(errno));
  const auto base = choose_working_base(installed, options.temp_dir);
  if (!base.ok()) return fail(base.error());

  WorkingDirectories dirs;
  auto backup = make_unique_directory(*base, "quellon-update-backup-");
  if (!backup.ok()) return fail(backup.error());
  dirs.backup = *backup;
  auto extraction = make_unique_directory(*base, "quellon-update-");
  if (!extraction.ok()) return fail(extraction.error());
  dirs.extraction = *extraction;

  if (auto unpacked = extract_update_archive(archive, dirs.extraction); !unpacked.ok()) {
    return unpacked;
  }
  if (chmod(dirs.extraction.c_str(), 0755) != 0) return fail(os_error(errno));

  auto replaced = put_new_app_in_place(dirs.extraction, installed, dirs.backup / "current_app",
                                       options.elevation_program);
  if (!replaced.ok()) return recover(replaced.error(), installed, options.home_dir, dirs);

  run_and_wait({"touch", installed.native()});  // the outcome does not matter
  return Ok{};
}

}  // namespace quellon::update
