#pragma once

#include <cstddef>
#include <string>

namespace quellon::config {

// The installer kind ("app", "deb", ...) lives in the executable's section .quellon_installer_kind
// of this many bytes, padded with zeros. The build writes its default there; packaging rewrites it
// in the copies it packs (packaging/record_installer_kind.cmake), so one build gives both the
// directory archive and the Debian package.
inline constexpr std::size_t kInstallerKindSize = 16;

// The installer kind recorded in this executable.
std::string recorded_installer_kind();

}  // namespace quellon::config
