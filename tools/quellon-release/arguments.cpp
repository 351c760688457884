/*
 * Sorts a subcommand's words into option values, flags and positional arguments, in one pass that
 * stops at the first error. Whether required options are present is left to the caller.
 */
#include "arguments.h"

namespace quellon::release {

const std::string* Arguments::value(std::string_view name) const {
  const auto found = values.find(name);
  return found == values.end() ? nullptr : &found->second;
}

Result<Arguments> parse_arguments(const std::vector<std::string>& args,
                                  const OptionSpec& accepted) {
  Arguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !arg.starts_with("--")) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const size_t equals = arg.find('=');
    // For --kind=deb, equals is 6, so four characters from position 2 give kind; without an equals
    // sign, npos takes the rest of the word.
    const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
    if (accepted.flags.contains(name) && equals == std::string::npos) {
      parsed.flags.insert(name);
      continue;
    }
    if (!accepted.with_value.contains(name)) return fail("unknown option --" + name);
    if (parsed.values.contains(name)) return fail("option --" + name + " is given twice");
    if (equals != std::string::npos) {
      parsed.values[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word becomes the value even if it starts with dashes, and ++i keeps the loop from
      // reading it again.
      parsed.values[name] = args[++i];
    } else {
      return fail("option --" + name + " needs a value");
    }
  }
  return parsed;
}

}  // namespace quellon::release
