#include "update/install/administrator_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "common/posix.h"
#include "update/install/replace_application.h"
#include "update/install/verify.h"

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

// Owned by the administrator, and neither group nor others may write it.
bool administrator_only(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// dpkg installs into the system whose usr/lib holds the application directory: "/" on a real
// system, a test root otherwise.
Status<> install_package(std::string_view package, const fs::path& installed) {
  const fs::path lib = installed.parent_path();
  if (lib.filename() != "lib" || lib.parent_path().filename() != "usr")
    return fail("a package installation lives in usr/lib, not in " + installed.native());
  const fs::path system_root = lib.parent_path().parent_path();

  std::string name = (lib / "quellon-update-XXXXXX").native();
  if (!mkdtemp(name.data())) return fail(os_error(errno));
  const fs::path work = name;
  const fs::path file = work / "update.deb";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    if (!out.flush()) {
      fs::remove_all(work);
      return fail("could not write the package to " + file.native());
    }
  }
  // dpkg's own output goes to standard error: standard output carries the helper's answer.
  const int status =
      run_and_wait({"/usr/bin/dpkg", "--root=" + system_root.native(), "-i", file.native()},
                   {.stdout_to_stderr = true});
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (status != 0)
    return fail("dpkg could not install the update (exit status " + std::to_string(status) + ")");
  return Ok{};
}

}  // namespace

Status<> install_as_administrator(std::string_view archive, const AdministratorInstall& request) {
  if (auto verified = verify_update(archive, request.pubkey, request.signature, request.version);
      !verified.ok()) {
    return verified;
  }
  const fs::path& installed = request.installed;
  const fs::path folder = installed.parent_path();
  if (!administrator_only(installed) || !administrator_only(folder))
    return fail("the installation at " + installed.native() +
                " is not the administrator's alone; it is not updated with administrator rights");
  if (request.installer_kind == "deb") return install_package(archive, installed);

  auto replaced = replace_application(
      archive, {.installed = installed,
                .working_base = folder,
                .executables = request.executables,
                // Never a folder of the user's: the old application stays beside the installation.
                .keep_folders = {folder}});
  if (!replaced.ok()) return fail(replaced.error().message);
  std::error_code ignored;
  fs::remove_all(*replaced, ignored);
  utimensat(AT_FDCWD, installed.c_str(), nullptr, 0);
  return Ok{};
}

}  // namespace quellon::update
