#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quellon::release {

// Which "--name" options a subcommand takes: those followed by a value and plain flags.
struct OptionSpec {
  std::set<std::string, std::less<>> with_value;
  std::set<std::string, std::less<>> flags;
};

struct Arguments {
  std::map<std::string, std::string, std::less<>> values;  // by option name, without "--"
  std::set<std::string, std::less<>> flags;
  std::vector<std::string> positional;

  const std::string* value(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
};

// Reads "--name value", "--name=value", flags and positional arguments; "--" ends the options.
// Unknown options, a missing value and an option given twice are errors.
Result<Arguments> parse_arguments(const std::vector<std::string>& args, const OptionSpec& accepted);

}  // namespace quellon::release
