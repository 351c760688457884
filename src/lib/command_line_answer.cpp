/*
 * Turns an already parsed command line into text and an exit status. It writes only to the two
 * streams it is given and leaves ending the process to the caller.
 */
#include "lib/command_line_answer.h"

namespace quellon::lib {

using instance::CommandLine;

namespace {

constexpr int kUsageStatus = 2;

// The seven spaces before the second `name` match the width of "Usage: ", so both forms line up.
std::string usage_text(const std::string& name) {
  return "Usage: " + name + " [LINK...]\n" + "       " + name +
         " --help | --version\n"
         "\n"
         "Opens Quellon Office in a window of its own. While it runs, starting it again brings "
         "its\n"
         "window forward; the arguments go to the running instance, which ignores them.\n"
         "\n"
         "Options:\n"
         "  -h, --help     print this help and exit\n"
         "      --version  print the product name and version and exit\n"
         "\n"
         "Logs go to standard error (or the journal). Errors and warnings always; debug lines of\n"
         "the domains named in G_MESSAGES_DEBUG (for example quellon-bridge quellon-update, or\n"
         "all). See the manual page for the domains.\n";
}

}  // namespace

int answer_command_line(const instance::CommandLine& command_line,
                        const config::BuildConfig& config, std::ostream& out, std::ostream& err) {
  switch (command_line.action) {
    case CommandLine::Action::Help:
      out << usage_text(config.package_name);
      return 0;
    case CommandLine::Action::Version:
      out << config.product_name << " " << config.version << "\n";
      return 0;
    case CommandLine::Action::Invalid:
      // With package name `app` and argument `--foo` this prints: app: unknown option '--foo' (try
      // --help).
      err << config.package_name << ": unknown option '" << command_line.invalid_option
          << "' (try --help)\n";
      return kUsageStatus;
    // Run prints nothing and shares the final 0, which therefore does not mean that the shell ran;
    // main calls this function for the other actions only.
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}

}  // namespace quellon::lib
