#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "key_files.h"

namespace quellon::release {

// "timestamp:<seconds>\tfile:<file name>\tversion:<version>", the fields the shell reads the
// signed version from. A file name with a TAB or a line break would break the fields or the
// signature file's lines, and is refused.
Result<std::string> release_trusted_comment(std::int64_t timestamp, std::string_view file_name,
                                            std::string_view version);

// The text of a minisign signature file for `message`: the "ED" signature over its BLAKE2b-512
// hash, then the trusted comment and the global signature over the signature bytes followed by
// the trusted comment.
std::string signature_file_text(const SigningKey& key, std::string_view message,
                                std::string_view trusted_comment);

}  // namespace quellon::release
