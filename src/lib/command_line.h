#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/build_config.h"

namespace quellon::lib {

// What the command line asks for. Only --help and --version are the shell's own; every other
// argument (links, for instance) goes on to a running instance as before.
struct CommandLine {
  enum class Action { Run, Help, Version, Invalid };
  Action action = Action::Run;
  std::string invalid_option;  // for Invalid: the argument as given
};

// `args` without the program name. "--" ends the options; "-" alone is an argument.
CommandLine parse_command_line(const std::vector<std::string>& args);

// Answers Help, Version or Invalid: prints to `out` (help, version) or `err` (the one-line error)
// and returns the exit status, 0 or 2. Nothing else happens first: no instance, no display.
int answer_command_line(const CommandLine& command_line, const config::BuildConfig& config,
                        std::ostream& out, std::ostream& err);

}  // namespace quellon::lib
