#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace quellon::update {

// Decodes standard base64 (RFC 4648 alphabet) with canonical padding. Errors:
// "Invalid symbol {byte}, offset {n}.", "Invalid input length.",
// "Invalid last symbol {byte}, offset {n}.", "Invalid padding"; {byte} is the decimal byte value.
Result<std::string> decode_base64(std::string_view text);

}  // namespace quellon::update
