#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellon::instance {

// The single-instance socket of `identifier` for this user's session: in $XDG_RUNTIME_DIR, else
// in /tmp.
std::string session_socket_path(std::string_view identifier);

// Hands this launch (the working directory and `args`, program name first) to the running instance
// and answers true; the process then ends with code 0. False when no instance of this user's
// answers; nothing is changed then, and the shell's single-instance setup decides the
// first-instance role as usual.
bool forward_to_running_instance(std::string_view identifier, const std::vector<std::string>& args);

// What the launcher does before the shell starts: the same hand-over, unless the command line
// asks the shell itself something (--help, --version, an unknown option), which the shell answers
// without disturbing a running instance.
bool hand_over_launch(std::string_view identifier, const std::vector<std::string>& args);

}  // namespace quellon::instance
