#pragma once

#include <string_view>

namespace quellon::update {

// Names, for the process that a successful update starts, the working directory that holds the
// version it replaced.
inline constexpr std::string_view kPreviousVersionVariable = "QUELLON_PREVIOUS_VERSION_DIR";

// Run once at startup, before any thread: takes the variable out of the environment and removes
// the directory it names, when that is one of the installer's working directories and this user's
// own. The predecessor keeps it until then, so that an executable that cannot start can still be
// put back.
void remove_previous_version();

}  // namespace quellon::update
