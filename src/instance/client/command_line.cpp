/*
 * Scans the arguments from left to right, where help or an unknown option ends the scan at once
 * and a version request is only remembered.
 */
#include "instance/client/command_line.h"

namespace quellon::instance {

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  for (const std::string& arg : args) {
    // What follows is not examined, but an earlier --version still counts.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return {CommandLine::Action::Help, {}};
    if (arg == "--version") {
      result.action = CommandLine::Action::Version;
      continue;  // a later --help or unknown option still wins
    }
    if (arg.size() > 1 && arg[0] == '-') return {CommandLine::Action::Invalid, arg};
  }
  return result;
}

}  // namespace quellon::instance
