#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/posix.h"
#include "common/result.h"

namespace quellon::update {

// The privileged helper's file name; it ships beside the executable in the application directory.
inline constexpr std::string_view kInstallHelperName = "quellon-update-helper";

struct AdministratorInstall {
  // The application directory the helper belongs to: its own directory, never a path it is given.
  std::filesystem::path installed;
  std::vector<std::string> executables;  // the programs' file names inside it
  // Compiled into the helper: the public-key setting, the installer kind and its version.
  std::string pubkey;
  std::string installer_kind;
  std::string current_version;
  // From the caller, checked against the archive: the signature text and the offered version.
  std::string signature;
  std::string version;
  // Whom the new version's programs run as for the start check: the user who asked.
  RunAs user;
};

// What the helper does as administrator with archive bytes that it read itself. It trusts nothing
// the user can write: it verifies the signature again with its own key and insists on a signed
// version newer than its own; every directory from "/" down to the installation must belong to the
// administrator and be writable by nobody else. It opens them once, walking down without following
// links, and does every later step through the folder it opened, in a new administrator-only
// directory there. An "app" archive replaces the application directory (checked, exchanged,
// started as the user, recovered); a "deb" package is installed with dpkg into the system that
// holds the application directory.
Status<> install_as_administrator(std::string_view archive, const AdministratorInstall& request);

}  // namespace quellon::update
