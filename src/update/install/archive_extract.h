#pragma once

#include <string_view>

#include "common/result.h"

namespace quellon::update {

// Unpacks a gzip-compressed tar held in memory into the open directory `destination`, dropping the
// first component of every entry's path (the archive's top folder). Directories become 0755,
// files 0755 when the archive lets anyone run them and 0644 otherwise, whatever else it says.
//
// Nothing is ever written outside `destination`: entries with ".." or an absolute path, entries
// or hard-link targets that go through a symbolic link, and device files, FIFOs and sockets are
// refused. Symbolic links may be unpacked, but are never followed while unpacking. Errors carry
// the archive reader's message or name the refused entry.
Status<> extract_update_archive(std::string_view archive, int destination);

}  // namespace quellon::update
