#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

// The unpacked tree holds `executable` as a regular file (not a link) that every user may run.
Status<> check_new_tree(const std::filesystem::path& root, std::string_view executable);

// The kernel accepts `executable` for running: it is started stopped under a trace and killed
// before its first instruction, so nothing of it runs. Fails with the system's reason.
Status<> check_starts(const std::filesystem::path& executable);

}  // namespace quellon::update
