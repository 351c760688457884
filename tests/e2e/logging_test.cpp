// The shell's log as a page developer reads it: one debug line per page call in the bridge's
// domain when G_MESSAGES_DEBUG asks for it, with the command and its outcome and nothing the page
// passed; nothing without it.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  std::vector<std::string> found;
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) found.push_back(line);
  return found;
}

class Logging : public ::testing::Test {
 protected:
  // Starts the shell with `env`, makes one call that resolves and one that is rejected, each
  // carrying a value that must not reach the log, and returns the shell's output.
  std::string run_calls(std::map<std::string, std::string> env) {
    ShellProcess shell(ShellProcess::Options{.env = std::move(env), .binary = {}, .root = {}});
    shell.start();
    EXPECT_TRUE(server.wait_for_pages(++shells)) << shell.output();
    EXPECT_EQ(server.eval(R"(
      const { invoke } = window.QuellonDesktop;
      const resolved = await invoke('set-background-enabled', { enabled: false, note: 'arg-value-1' });
      const rejected = await invoke('get-background-settings', { x: 'arg-value-2' })
        .then(() => invoke('set-background-enabled', { enabled: 'arg-value-3' }))
        .then(() => 'resolved', (reason) => reason);
      return [resolved.enabled, typeof rejected];)"),
              Json::array({false, "string"}));
    std::this_thread::sleep_for(500ms);  // let standard error drain
    return shell.output();
  }

  PageServer server;
  int shells = 0;
};

TEST_F(Logging, BridgeDebugLinesNameTheCommandAndOutcomeOnlyWhenAskedFor) {
  const std::string asked = run_calls({{"G_MESSAGES_DEBUG", "quellon-bridge"}});
  const auto set_lines = lines_with(asked, "set-background-enabled");
  ASSERT_EQ(set_lines.size(), 2u) << asked;
  EXPECT_NE(set_lines[0].find("quellon-bridge"), std::string::npos) << set_lines[0];
  EXPECT_NE(set_lines[0].find("set-background-enabled: resolved"), std::string::npos);
  EXPECT_NE(set_lines[1].find("set-background-enabled: rejected"), std::string::npos);
  EXPECT_EQ(lines_with(asked, "get-background-settings: resolved").size(), 1u) << asked;
  EXPECT_TRUE(lines_with(asked, "arg-value").empty()) << asked;
  // Only the bridge's domain was named.
  EXPECT_TRUE(lines_with(asked, "quellon-update").empty()) << asked;

  const std::string quiet = run_calls({});
  EXPECT_TRUE(lines_with(quiet, "quellon-bridge").empty()) << quiet;
  EXPECT_TRUE(lines_with(quiet, "set-background-enabled").empty()) << quiet;
}

}  // namespace
}  // namespace quellon::e2e
