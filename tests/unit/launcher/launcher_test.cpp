// The built launcher, copied into an application directory of its own beside a stand-in shell
// that records how it was started.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "config/build_config.h"
#include "config/program_names.h"
#include "instance/client/socket_path.h"
#include "instance/running/instance_listener.h"
#include "support/files.h"

namespace quellon {
namespace {

namespace fs = std::filesystem;

using quellon::support::read_file;

struct Outcome {
  pid_t pid = 0;
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string errors;
};

class Launcher : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quellon-launcher-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    app_ = root_ / "app";
    runtime_ = root_ / "run";
    launcher_ = app_ / config::kLauncherFileName;
    shell_ = app_ / config::kShellFileName;
    record_ = root_ / "record";
    fs::create_directories(app_);
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
    fs::copy_file(QUELLON_LAUNCHER_BINARY, launcher_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The stand-in shell: records its pid, its arguments and the previous-version variable, then
  // ends with 7.
  void write_shell() {
    std::ofstream(shell_)
        << "#!/bin/sh\n{ echo \"pid=$$\"; for a in \"$@\"; do echo \"[$a]\"; done; "
           "echo \"previous=${QUELLON_PREVIOUS_VERSION_DIR-unset}\"; } > '"
        << record_.native() << "'\nexit 7\n";
    fs::permissions(shell_, fs::perms(0755));
  }

  // What the stand-in shell records for a start as process `pid` with `args`.
  static std::string shell_record(pid_t pid, const std::vector<std::string>& args,
                                  const std::string& previous = "unset") {
    std::string text = "pid=" + std::to_string(pid) + "\n";
    for (const auto& arg : args) text += "[" + arg + "]\n";
    return text + "previous=" + previous + "\n";
  }

  // The launcher with `args` after its own name, with this test's runtime directory and `env`.
  Outcome launch(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) {
    std::vector<std::string> argv = {launcher_.native()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime_.native(),
                                            "PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    const fs::path errors = root_ / "stderr";
    Outcome result;
    result.pid = ::fork();
    if (result.pid == 0) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDERR_FILENO);
      std::vector<char*> a;
      std::vector<char*> e;
      for (auto& s : argv) a.push_back(s.data());
      for (auto& s : environment) e.push_back(s.data());
      a.push_back(nullptr);
      e.push_back(nullptr);
      ::execve(a[0], a.data(), e.data());
      ::_exit(99);
    }
    int status = 0;
    ::waitpid(result.pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.errors = read_file(errors);
    return result;
  }

  fs::path root_, app_, runtime_, launcher_, shell_, record_;
};

// No instance runs: the launcher becomes the shell beside it (same process, same arguments, its
// exit status); options go there untouched. The version an update replaced stays for the shell to
// remove once it has started.
TEST_F(Launcher, WithoutARunningInstanceItBecomesTheShellWithTheSameArguments) {
  write_shell();
  const fs::path previous = root_ / "quellon-update-a1b2c3";
  fs::create_directories(previous / "new");
  const std::vector<std::string> argument_lists[] = {
      {}, {"quellon://open/doc/7", "two words", "--", "-x"}, {"--help"}, {"--version"}};
  for (const auto& args : argument_lists) {
    SCOPED_TRACE(testing::PrintToString(args));
    fs::remove(record_);
    const Outcome run = launch(args, {{"QUELLON_PREVIOUS_VERSION_DIR", previous.native()}});
    EXPECT_EQ(run.status, 7) << run.errors;
    EXPECT_EQ(read_file(record_), shell_record(run.pid, args, previous.native()));
    EXPECT_TRUE(fs::exists(previous));
  }
}

// Collects what a listener at the application's socket receives.
class Instance {
 public:
  explicit Instance(const fs::path& runtime_dir)
      : listener_(instance::socket_path(config::kIdentifier, runtime_dir.native()),
                  [this](std::vector<std::string> args, std::string) {
                    std::lock_guard lock(mutex_);
                    received_.push_back(std::move(args));
                    changed_.notify_all();
                  }) {}
  bool listening() const { return listener_.listening(); }
  std::vector<std::vector<std::string>> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> received_;
  instance::SingleInstanceListener listener_;
};

// A running instance takes a plain launch and the shell is not started; the shell's own options
// still reach the shell, which answers them without disturbing the instance.
TEST_F(Launcher, ARunningInstanceTakesTheLaunchButNotTheShellsOwnOptions) {
  write_shell();
  Instance running(runtime_);
  ASSERT_TRUE(running.listening());

  const Outcome handed_over = launch({"quellon://open/doc/7"});
  EXPECT_EQ(handed_over.status, 0) << handed_over.errors;
  EXPECT_FALSE(fs::exists(record_)) << "the shell was started";
  const Outcome version = launch({"--version"});
  EXPECT_EQ(version.status, 7);
  EXPECT_EQ(read_file(record_), shell_record(version.pid, {"--version"}));

  const auto received = running.wait_for(1);
  EXPECT_EQ(received,
            (std::vector<std::vector<std::string>>{{launcher_.native(), "quellon://open/doc/7"}}));
}

// A listener that takes the connection but never answers (a stuck instance): the launcher says so
// and fails, and does not start a second shell.
TEST_F(Launcher, ALaunchTheInstanceDoesNotAcceptIsAFailure) {
  write_shell();
  const std::string path = instance::socket_path(config::kIdentifier, runtime_.native());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(fd, 4), 0);

  const Outcome run = launch({"quellon://open/doc/7"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors,
            "quellon-office-desktop: the running instance did not accept this launch; it may be "
            "busy or stuck\n");
  EXPECT_FALSE(fs::exists(record_)) << "the shell was started";
  ::close(fd);
}

// Without the shell beside it, the launcher fails the way the shell's start-up does.
TEST_F(Launcher, AMissingShellIsAFailedStart) {
  const Outcome run = launch({});
  EXPECT_EQ(run.status, 101);
  EXPECT_EQ(run.errors, "quellon-office-desktop: cannot start the shell: " + shell_.native() +
                            ": No such file or directory\n");
}

}  // namespace
}  // namespace quellon
