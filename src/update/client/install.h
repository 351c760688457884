#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/program_names.h"

namespace quellon::update {

struct InstallOptions {
  // The application directory to replace: the running executable's own directory.
  std::filesystem::path installed_location;
  // The user's temporary directory; the working directory goes here when it is on the same file
  // system as the installed location.
  std::filesystem::path temp_dir;
  // Where the old application is kept when it cannot be restored and its own folder refuses it.
  std::filesystem::path home_dir;
  // Runs the installation's own helper with administrator rights, after asking.
  std::string elevation_program = "pkexec";
  // The programs an update must bring, by name inside the application directory.
  std::vector<std::string> executables = {std::string(config::kLauncherFileName),
                                          std::string(config::kShellFileName)};
  // "app": the application directory is replaced; "deb": the helper installs the package.
  std::string installer_kind = "app";
  // Requested when the app quits: an elevation prompt still waiting is ended.
  std::stop_token stop{};
};

// The update as the download step verified it.
struct VerifiedUpdate {
  std::string_view archive;
  std::string_view signature;  // the manifest's signature text, for the helper to check again
  std::string_view version;
};

// Options for the running shell: the directory of /proc/self/exe, $TMPDIR (else /tmp), $HOME and
// this build's installer kind.
Result<InstallOptions> default_install_options(std::string_view installer_kind);

// The working base: the temporary directory when it is on the installed location's device, else
// the folder holding the installed location; fails with
// "temp directory is not on the same mount point as the app" when neither is.
Result<std::filesystem::path> choose_working_base(const std::filesystem::path& installed_location,
                                                  const std::filesystem::path& temp_dir);

// Replaces the installed application with the verified update: as the user where the user may,
// else through the installation's helper with administrator rights. On success the result is the
// directory that holds the previous version, which the new process removes once it runs (empty
// when nothing is left to remove). On failure the old application is at the installed location,
// or at the path the error names.
Result<std::filesystem::path> install_update(const VerifiedUpdate& update,
                                             const InstallOptions& options);

}  // namespace quellon::update
