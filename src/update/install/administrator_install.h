#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quellon::update {

// The privileged helper's file name; it ships beside the executable in the application directory.
inline constexpr std::string_view kInstallHelperName = "quellon-update-helper";

struct AdministratorInstall {
  // The application directory the helper belongs to: its own directory, never a path it is given.
  std::filesystem::path installed;
  std::vector<std::string> executables;  // the programs' file names inside it
  // Compiled into the helper: the public-key setting and the installer kind.
  std::string pubkey;
  std::string installer_kind;
  // From the caller, checked against the archive: the signature text and the offered version.
  std::string signature;
  std::string version;
};

// What the helper does as administrator with archive bytes that it read itself. It trusts nothing
// the user can write: it verifies the signature again with its own key, insists that the
// installation and the folder holding it belong to the administrator and are writable by nobody
// else, and works only in a new administrator-only directory in that folder. An "app" archive
// replaces the application directory (checked, exchanged, recovered); a "deb" package is
// installed with dpkg into the system that holds the application directory.
Status<> install_as_administrator(std::string_view archive, const AdministratorInstall& request);

}  // namespace quellon::update
