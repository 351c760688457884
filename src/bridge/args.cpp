/*
 * Decodes command arguments from a JSON object and words the failures. bool_arg and string_arg go
 * through required_arg first and then test the JSON type. A missing key and a wrong type both end
 * in invalid_args_text, so either message names the key and the command.
 */
#include "bridge/args.h"

namespace quellon::bridge {
namespace {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case Json::value_t::string:
      // dump() adds the quotes and escapes, so no further quoting is needed here.
      return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      // Containers are named without their contents, so the message does not grow with the
      // argument.
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `\"" + std::string(command) +
         "\"`: " + std::string(description);
}

std::string wrong_type_description(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Result<const Json*> required_arg(const Json& args, std::string_view key, std::string_view command) {
  if (args.is_object()) {
    auto it = args.find(key);
    // The pointer refers into args and must not outlive it. A key holding null counts as present
    // and fails later, in the type check.
    if (it != args.end()) return &*it;
  }
  return fail(invalid_args_text(
      key, command,
      "command \"" + std::string(command) + "\" missing required key " + std::string(key)));
}

Result<bool> bool_arg(const Json& args, std::string_view key, std::string_view command) {
  auto value = QUELLON_TRY_VALUE(required_arg(args, key, command));
  // There is no conversion: the string "true" and the number 1 are both rejected.
  if (!value->is_boolean())
    return fail(invalid_args_text(key, command, wrong_type_description(*value, "a boolean")));
  return value->get<bool>();
}

Result<std::string> string_arg(const Json& args, std::string_view key, std::string_view command) {
  auto value = QUELLON_TRY_VALUE(required_arg(args, key, command));
  if (!value->is_string())
    return fail(invalid_args_text(key, command, wrong_type_description(*value, "a string")));
  return value->get<std::string>();
}

}  // namespace quellon::bridge
