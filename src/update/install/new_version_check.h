#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace quellon::update {

// The unpacked tree holds each of `executables` as a regular file (not a link) that every user may
// run; the failure names the first that is missing or wrong.
Status<> check_new_tree(const std::filesystem::path& root,
                        const std::vector<std::string>& executables);

// The kernel accepts `executable` for running: it is started stopped under a trace and killed
// before its first instruction, so nothing of it runs. Fails with the system's reason.
Status<> check_starts(const std::filesystem::path& executable);

}  // namespace quellon::update
