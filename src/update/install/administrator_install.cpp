#include "update/install/administrator_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/posix.h"
#include "update/install/replace_application.h"
#include "update/install/verify.h"

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Owned by the administrator, and neither group nor others may write it.
bool administrator_only(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder holding `installed`, opened by walking down from "/" one directory at a time without
// following links. Each directory on the way, the folder and the installation itself must be the
// administrator's alone: then nobody else can move anything on the path while the helper works.
Result<UniqueFd> open_administrator_folder(const fs::path& installed) {
  const std::string refused = "the installation at " + installed.native() +
                              " is not the administrator's alone; it is not updated with "
                              "administrator rights";
  if (!installed.is_absolute() || !installed.has_filename()) return fail(refused);
  UniqueFd current(open("/", kWalkFlags));
  UniqueFd parent;
  if (!current.valid() || !administrator_only(current.get())) return fail(refused);
  for (const fs::path& part : installed.relative_path()) {
    if (part == "." || part == "..") return fail(refused);
    UniqueFd next(openat(current.get(), part.c_str(), kWalkFlags));
    if (!next.valid() || !administrator_only(next.get())) return fail(refused);
    parent = std::move(current);
    current = std::move(next);
  }
  return parent;
}

// dpkg installs into the system whose usr/lib holds the application directory: "/" on a real
// system, a test root otherwise. The package is written in a new directory of the folder's; dpkg
// then works by path, on a path that only the administrator can change.
Status<> install_package(std::string_view package, const fs::path& installed, int folder) {
  const fs::path lib = installed.parent_path();
  if (lib.filename() != "lib" || lib.parent_path().filename() != "usr")
    return fail("a package installation lives in usr/lib, not in " + installed.native());
  const fs::path system_root = lib.parent_path().parent_path();

  auto work = QUELLON_TRY_VALUE(make_unique_directory_at(folder, "quellon-update-", 0700));
  const std::string file_name = work + "/update.deb";
  Status<> written = Ok{};
  {
    const UniqueFd file(openat(folder, file_name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() || !write_all(file.get(), package).ok())
      written = fail("could not write the package to " + (lib / file_name).native());
  }
  int status = -1;
  if (written.ok()) {
    // dpkg's own output goes to standard error: standard output carries the helper's answer.
    status =
        run_and_wait({"/usr/bin/dpkg", "--root=" + system_root.native(), "-i", lib / file_name},
                     {.stdout_to_stderr = true});
  }
  (void)remove_tree_at(folder, work);
  if (!written.ok()) return written;
  if (status != 0)
    return fail("dpkg could not install the update (exit status " + std::to_string(status) + ")");
  return Ok{};
}

}  // namespace

Status<> install_as_administrator(std::string_view archive, const AdministratorInstall& request) {
  QUELLON_TRY(verify_update(archive, request.pubkey, request.signature, request.version,
                            request.current_version));
  const fs::path& installed = request.installed;
  auto folder = QUELLON_TRY_VALUE(open_administrator_folder(installed));
  if (request.installer_kind == "deb") return install_package(archive, installed, folder.get());

  const OpenFolder opened{folder.get(), installed.parent_path()};
  auto replaced = replace_application(
      archive, {.folder = opened,
                .name = installed.filename().native(),
                .working_base = opened,
                .executables = request.executables,
                .start = {.version = request.version, .user = request.user},
                // Never a folder of the user's: the old application stays beside the installation.
                .keep_folders = {opened}});
  if (!replaced.ok()) return fail(replaced.error().message);
  // The new version started as the user: the old one is not needed to go back to.
  (void)remove_tree_at(folder.get(), replaced->name);
  utimensat(folder.get(), installed.filename().c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  return Ok{};
}

}  // namespace quellon::update
