// The session ends the shell with a signal (logout, shutdown, `systemctl --user stop`, Ctrl+C in
// a terminal, a closed terminal): the shell takes its normal exit, hooks included.
#include <gtest/gtest.h>
#include <signal.h>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

TEST(SessionEnd, EachSignalEndsTheShellWithZeroAfterTheExitHooks) {
  PageServer server;
  int pages = 0;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    ShellProcess shell;
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
    ASSERT_TRUE(wait_for_main_window());
    const fs::path socket = shell.runtime_dir() / "com_quellon_officedesktop_si.sock";
    ASSERT_TRUE(fs::exists(socket));

    ::kill(shell.pid(), signal);
    EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
    EXPECT_TRUE(fs::exists(shell.config_dir() / ".window-state.json"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(socket)));
  }
}

}  // namespace
}  // namespace quellon::e2e
