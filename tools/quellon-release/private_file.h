#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quellon::release {

// Writes `bytes` to `path` with permission bits `mode` (before the umask) through a temporary file
// in the same directory, so a reader never sees half a key. Without `replace`, an existing `path`
// is left alone and the write fails with "<path> already exists".
Status<> write_new_file(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                        bool replace);

}  // namespace quellon::release
