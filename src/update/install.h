#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

struct InstallOptions {
  // The application directory to replace: the running executable's own directory.
  std::filesystem::path installed_location;
  // The user's temporary directory; the working directories go here when it is on the same
  // file system as the installed location.
  std::filesystem::path temp_dir;
  // Where the old application is kept when it cannot be restored and its own folder refuses it.
  std::filesystem::path home_dir;
  // Runs "/bin/sh -c COMMAND" with administrator rights when the user may not replace the
  // installed location.
  std::string elevation_program = "pkexec";
};

// Options for the running shell: the directory of /proc/self/exe, $TMPDIR (else /tmp) and $HOME.
Result<InstallOptions> default_install_options();

// The working base: the temporary directory when it is on the installed location's device, else
// the folder holding the installed location; fails with
// "temp directory is not on the same mount point as the app" when neither is.
Result<std::filesystem::path> choose_working_base(const std::filesystem::path& installed_location,
                                                  const std::filesystem::path& temp_dir);

// "<stem> (previous version)[.<extension>]" for the installed location's name.
std::string previous_version_name(const std::filesystem::path& installed_location);

// Replaces the installed application with the contents of a verified gzip-compressed tar whose
// single top folder becomes the application directory. On failure the old application is at the
// installed location, or at the path the error names.
Status<> install_update(std::string_view archive, const InstallOptions& options);

}  // namespace quellon::update
