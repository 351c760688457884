#pragma once

#include <string>
#include <vector>

namespace quellon::instance {

// What a launch's command line asks for. Only --help and --version are the shell's own; every
// other argument (links, for instance) goes on to a running instance as before.
struct CommandLine {
  enum class Action { Run, Help, Version, Invalid };
  Action action = Action::Run;
  std::string invalid_option;  // for Invalid: the argument as given
};

// `args` without the program name. "--" ends the options; "-" alone is an argument.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace quellon::instance
