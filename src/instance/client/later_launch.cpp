/*
 * Decides before the shell starts whether this launch goes to a running instance, and sends it
 * there. The command line is checked first, so a launch that is not a plain run never touches the
 * socket.
 */
#include "instance/client/later_launch.h"

#include <cstdlib>

#include "instance/client/command_line.h"
#include "instance/client/instance_client.h"
#include "instance/client/instance_message.h"
#include "instance/client/socket_path.h"

namespace quellon::instance {

std::string session_socket_path(std::string_view identifier) {
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  return socket_path(identifier, runtime_dir ? runtime_dir : "");
}

HandOver forward_to_running_instance(std::string_view identifier,
                                     const std::vector<std::string>& args) {
  return send_to_running_instance(session_socket_path(identifier),
                                  encode_message(current_directory(), args));
}

HandOver hand_over_launch(std::string_view identifier, const std::vector<std::string>& args) {
  // Without a program name, begin() + 1 below would step past the end.
  if (args.empty()) return HandOver::NoInstance;
  const std::vector<std::string> arguments(args.begin() + 1, args.end());
  if (parse_command_line(arguments).action != CommandLine::Action::Run) return HandOver::NoInstance;
  // The full list is sent, program name included; only the option check leaves it out.
  return forward_to_running_instance(identifier, args);
}

}  // namespace quellon::instance
