/*
 * Checks how an argument list becomes an action, and how an action becomes printed text and an
 * exit status. The first test compares what parse_command_line returns with the expected action
 * and offending option. The second builds CommandLine values by hand, so answer_command_line is
 * checked apart from the parser.
 */
#include "lib/command_line_answer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quellon::lib {
namespace {

using instance::CommandLine;
using instance::parse_command_line;
using Action = CommandLine::Action;

TEST(CommandLine, OwnOptionsAreFoundAnywhereBeforeTheEndOfOptions) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string invalid;
  };
  // Precedence shows in the mixed rows: an unknown option beats --version, and --help beats
  // --version even when it comes second. A lone - and whatever follows -- count as ordinary
  // arguments, so {"--", "--help", "-x"} still runs.
  const Case cases[] = {
      {{}, Action::Run, ""},
      {{"quellon://open/doc/7"}, Action::Run, ""},
      {{"-"}, Action::Run, ""},
      {{"--", "--help", "-x"}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"-h"}, Action::Help, ""},
      {{"quellon://open/doc/7", "--version"}, Action::Version, ""},
      {{"--version", "--help"}, Action::Help, ""},
      {{"--verbose"}, Action::Invalid, "--verbose"},
      {{"--version", "-x"}, Action::Invalid, "-x"},
      {{"--help=1"}, Action::Invalid, "--help=1"},
      {{"--Version"}, Action::Invalid, "--Version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine parsed = parse_command_line(c.args);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.invalid_option, c.invalid);
  }
}

TEST(CommandLine, AnswersWithTheBuildsNameAndTheExitStatus) {
  config::BuildConfig config;
  config.product_name = "Quellon Office";
  config.version = "0.1.5";
  config.package_name = "quellon-office-desktop";
  std::ostringstream out, err;

  EXPECT_EQ(answer_command_line({Action::Version, {}}, config, out, err), 0);
  EXPECT_EQ(out.str(), "Quellon Office 0.1.5\n");

  out.str("");
  EXPECT_EQ(answer_command_line({Action::Help, {}}, config, out, err), 0);
  EXPECT_EQ(out.str().rfind("Usage: quellon-office-desktop [LINK...]\n", 0), 0u) << out.str();

  out.str("");
  EXPECT_EQ(answer_command_line({Action::Invalid, "--bogus"}, config, out, err), 2);
  EXPECT_EQ(out.str(), "");
  // err is not cleared between the calls, so this exact match also shows that the version and help
  // answers wrote nothing to it.
  EXPECT_EQ(err.str(), "quellon-office-desktop: unknown option '--bogus' (try --help)\n");
}

}  // namespace
}  // namespace quellon::lib
