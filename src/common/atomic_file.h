#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quellon {

// Creates `dir` and any missing parents (0777 before the umask). An existing directory is fine.
Status<> ensure_directory(const std::filesystem::path& dir);

// Replaces `path` with `bytes` through a temporary file in the same directory, flushed and
// renamed over it, so that a crash leaves either the old or the new content whole.
// Errors carry the operating system's text.
Status<> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; the error carries the operating system's text.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace quellon
