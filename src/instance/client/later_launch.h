#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "instance/client/instance_client.h"

namespace quellon::instance {

// The single-instance socket of `identifier` for this user's session: in $XDG_RUNTIME_DIR, else
// in /tmp.
std::string session_socket_path(std::string_view identifier);

// Hands this launch (the working directory and `args`, program name first) to the running
// instance. Accepted: the process ends with code 0. NoInstance: nothing is changed, and the
// shell's single-instance setup decides the first-instance role as usual. NotAccepted: the
// launch is lost; see not_accepted_message.
HandOver forward_to_running_instance(std::string_view identifier,
                                     const std::vector<std::string>& args);

// What the launcher does before the shell starts: the same hand-over, unless the command line
// asks the shell itself something (--help, --version, an unknown option), which the shell answers
// without disturbing a running instance (NoInstance then).
HandOver hand_over_launch(std::string_view identifier, const std::vector<std::string>& args);

// The exit status and the line for standard error of a launch whose hand-over was not accepted.
inline constexpr int kNotAcceptedStatus = 1;
inline constexpr std::string_view kNotAcceptedMessage =
    "the running instance did not accept this launch; it may be busy or stuck";

}  // namespace quellon::instance
