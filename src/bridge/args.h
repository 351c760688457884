#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace quellon::bridge {

// "invalid args `{key}` for command `\"{command}\"`: {description}": the rejection a page gets
// when a command cannot decode one of its arguments.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view description);

// The decoder's description of a value of the wrong type, e.g.
// `invalid type: string "false", expected a boolean`.
std::string wrong_type_description(const Json& value, std::string_view expected);

// Looks up `key` in the argument object. A missing key (or absent arguments) fails with the
// full rejection text.
Result<const Json*> required_arg(const Json& args, std::string_view key, std::string_view command);

Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command);
Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace quellon::bridge
