// One running shell per user: later launches reach it through its socket and bring its window
// back; what else arrives at the socket is dropped.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/tray_host.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr uid_t kOtherUser = 65534;

sockaddr_un address_of(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// Connects, writes `bytes` and closes; only system calls, so it is also safe in a forked child.
bool send_raw(const fs::path& path, const std::string& bytes) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(path);
  bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
              ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return sent;
}

class SingleInstance : public ::testing::Test {
 protected:
  void start_first() { ASSERT_TRUE(start_until_shown(shell, server, window)); }
  // Background mode is on without a settings file, so a close only hides the window.
  void hide() {
    request_close(window);
    ASSERT_TRUE(wait_until([&] { return !window_viewable(window); }));
  }
  bool revealed() {
    return wait_until([&] { return window_viewable(window) && active_window() == window; });
  }
  bool stays_hidden() {
    std::this_thread::sleep_for(1500ms);
    return !window_viewable(window);
  }
  fs::path socket_file() const { return shell.runtime_dir() / "com_quellon_officedesktop_si.sock"; }
  // A later launch of the same user: same root, so the same runtime directory.
  std::unique_ptr<ShellProcess> later_launch(const std::string& binary = {}) {
    auto later = std::make_unique<ShellProcess>(
        ShellProcess::Options{.env = {}, .binary = binary, .root = shell.root()});
    later->start();
    return later;
  }

  // A desktop that shows tray icons: a close in background mode hides the window into the tray.
  TrayHost status_area;
  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(SingleInstance, LaterLaunchExitsAndBringsTheHiddenWindowBackWithoutDeepLinks) {
  ASSERT_NO_FATAL_FAILURE(start_first());
  server.eval(R"(
    window.seen = [];
    await QuellonDesktop.listen('deep-link://new-url', (e) => window.seen.push(e.payload));
    await QuellonDesktop.listen('e2e-sentinel', () => window.seen.push('sentinel'));)");
  ASSERT_NO_FATAL_FAILURE(hide());

  // Arguments shaped like deep links travel with the message and must go no further. The shell
  // started directly (not through the launcher, as the other later launches here) hands over too.
  fs::path launcher = shell.bin_dir() / "launch-with-links";
  std::ofstream(launcher) << "#!/bin/sh\nexec '" << QUELLON_SHELL_BINARY
                          << "' 'quellon://x' 'quellon://doc/7?open=1' \"$@\"\n";
  fs::permissions(launcher, fs::perms::owner_all);
  auto later = later_launch(launcher.string());
  EXPECT_EQ(later->wait_exit(10s), 0) << later->output();

  EXPECT_TRUE(revealed());
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
  EXPECT_EQ(server.pages_loaded(), 1);
  EXPECT_TRUE(shell.running());

  // Anything the later launch caused would be queued ahead of this event.
  EXPECT_EQ(server.eval(R"(
    await QuellonDesktop.emit('e2e-sentinel');
    while (!window.seen.includes('sentinel')) await new Promise((r) => setTimeout(r, 20));
    return window.seen;)"),
            Json::array({"sentinel"}));
}

// A peer that connects and says nothing (held open all along) does not stall the next launch:
// it is answered and the window comes back while the silent connection still waits.
TEST_F(SingleInstance, ASilentConnectionDoesNotHoldUpALaterLaunch) {
  ASSERT_NO_FATAL_FAILURE(start_first());
  ASSERT_NO_FATAL_FAILURE(hide());
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = address_of(socket_file());
  ASSERT_EQ(::connect(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);

  auto later = later_launch();
  EXPECT_EQ(later->wait_exit(10s), 0) << later->output();
  EXPECT_TRUE(wait_until([&] { return window_viewable(window) && active_window() == window; }, 3s));
  ::close(silent);
}

TEST_F(SingleInstance, LeftoverSocketIsClearedAndTheSocketGoesAtQuit) {
  {
    // What a crashed instance leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = address_of(socket_file());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
  }
  ASSERT_NO_FATAL_FAILURE(start_first());
  ASSERT_NO_FATAL_FAILURE(hide());
  auto later = later_launch();
  EXPECT_EQ(later->wait_exit(10s), 0) << later->output();
  EXPECT_TRUE(revealed());

  (void)server.run("await QuellonDesktop.invoke('quit-application');", 2s);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  EXPECT_FALSE(fs::exists(fs::symlink_status(socket_file())));
}

TEST_F(SingleInstance, OnlyWellFormedMessagesFromThisUserReveal) {
  ASSERT_NO_FATAL_FAILURE(start_first());
  const bool root = ::geteuid() == 0;
  if (root) {
    // Open the path to everyone, so that only the shell's own peer check can stop a stranger.
    fs::permissions(shell.runtime_dir(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(socket_file(), fs::perms::all);
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool other_user;
    bool reveals;
  };
  const Case cases[] = {
      {"no pair of NUL bytes", "just some text", false, true},
      {"invalid UTF-8", "/home\0\0\xff\xfe"s, false, false},
      {"a good message after a bad one", "/home\0\0/usr/bin/app\0--flag"s, false, true},
      {"another user", "/home\0\0/usr/bin/app"s, true, false},
      {"this user again", "/\0\0app"s, false, true},
  };
  const fs::path socket = socket_file();  // no allocation after fork
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_user && !root) continue;  // acting as another user needs root
    if (window_viewable(window)) {
      ASSERT_NO_FATAL_FAILURE(hide());
    }
    if (c.other_user) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(90);
        // The connection must be made; whether the write lands before the shell drops the
        // stranger is a race, so its outcome does not count.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(socket);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
          ::_exit(91);
        (void)::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger could not send";
    } else {
      ASSERT_TRUE(send_raw(socket, c.bytes));
    }
    if (c.reveals)
      EXPECT_TRUE(revealed());
    else
      EXPECT_TRUE(stays_hidden());
  }
}

}  // namespace
}  // namespace quellon::e2e
