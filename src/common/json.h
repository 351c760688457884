#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace quellon {
// Key order matters on the page interface and in the files the shell writes.
using Json = nlohmann::ordered_json;

// Copying a value recurses once per level of nesting, and so does growing an object that holds a
// nested value; text from outside nested deeper than this is refused before it can exhaust the
// stack.
inline constexpr int kMaxJsonDepth = 128;

// Reads JSON text that comes from outside the process (the page, the update endpoint, the files
// the shell keeps). Fails with the reader's message, e.g. "parse error at line 2, column 10: ...",
// or with "the JSON text nests deeper than 128 levels".
Result<Json> parse_json(std::string_view text);
}  // namespace quellon
