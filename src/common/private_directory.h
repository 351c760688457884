#pragma once

#include <filesystem>

#include "common/result.h"

namespace quellon {

// Makes `directory` (and any missing parents) and leaves it and everything in it to its owner
// alone: directories 0700, files without any group or other bits (0600 for ordinary files). Links
// are not followed. Directories made by others or by older versions are tightened the same way.
Status<> make_private_directory(const std::filesystem::path& directory);

// Creates `file` as 0600 when it is missing and tightens it to 0600 when it is there; its bytes
// stay as they are. Programs that create their companions with the file's mode (SQLite's journal
// and write-ahead log) then keep those private too.
Status<> make_private_file(const std::filesystem::path& file);

}  // namespace quellon
