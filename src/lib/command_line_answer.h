#pragma once

#include <ostream>

#include "config/build_config.h"
#include "instance/client/command_line.h"

namespace quellon::lib {

// Answers Help, Version or Invalid: prints to `out` (help, version) or `err` (the one-line error)
// and returns the exit status, 0 or 2. Nothing else happens first: no instance, no display.
int answer_command_line(const instance::CommandLine& command_line,
                        const config::BuildConfig& config, std::ostream& out, std::ostream& err);

}  // namespace quellon::lib
