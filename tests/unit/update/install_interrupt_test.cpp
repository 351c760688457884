#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install_archive_builder.h"
#include "install_test_support.h"
#include "update/client/install.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using Clock = std::chrono::steady_clock;

// Installs in a child process killed `delay` after it started (never, when `delay` is empty);
// returns how long the child lived.
Clock::duration install_in_killed_child(const std::string& archive, const InstallOptions& options,
                                        std::optional<Clock::duration> delay) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(install_archive(archive, options).ok() ? 0 : 1);
  if (delay) {
    std::this_thread::sleep_for(*delay);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  return Clock::now() - start;
}

// An installer killed at any moment leaves a whole application, old or new, at the installed
// location. The kill times sweep one whole installation, from before the working directories
// exist to after the old application has been removed.
TEST(InstallInterrupted, InstalledLocationIsAlwaysWhole) {
  std::mt19937 random(11);
  std::vector<TarEntry> entries;
  std::map<std::string, std::string> new_app = {{"lib", "dir 755"}, {"new-marker", "file 644 new"}};
  for (int i = 0; i < 200; ++i) {
    std::string bytes(16384, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random());
    const std::string name = "lib/part-" + std::to_string(i);
    new_app[name] = "file 644 " + bytes;
    entries.push_back({"app/" + name, TarEntry::kFile, std::move(bytes)});
  }
  entries.push_back({"app/new-marker", TarEntry::kFile, "new"});
  entries.push_back({std::string("app/") + kExecutable, TarEntry::kFile, kStartingProgram, 0755});
  new_app[kExecutable] = std::string("file 755 ") + kStartingProgram;
  const std::string archive = make_tar_gz(entries);

  // Many small files make removing the old application take a while too.
  const auto make_old_app = [](const fs::path& installed) {
    for (int i = 0; i < 400; ++i) {
      write_text(installed / "old" / std::to_string(i / 100) / std::to_string(i), "old");
    }
    return snapshot(installed);
  };

  Clock::duration whole_run{};
  {
    ScratchDir scratch;
    make_old_app(scratch.path() / "app");
    fs::create_directories(scratch.path() / "tmp");
    whole_run = install_in_killed_child(
        archive, {scratch.path() / "app", scratch.path() / "tmp", "", "false"}, std::nullopt);
    ASSERT_EQ(snapshot(scratch.path() / "app"), new_app);
  }

  constexpr int kSteps = 20;
  for (int step = 0; step <= kSteps; ++step) {
    const auto delay = whole_run * step / (kSteps - 4);
    SCOPED_TRACE("killed at step " + std::to_string(step));
    ScratchDir scratch;
    const fs::path installed = scratch.path() / "app";
    const auto old_app = make_old_app(installed);
    fs::create_directories(scratch.path() / "tmp");

    install_in_killed_child(archive, {installed, scratch.path() / "tmp", "", "false"}, delay);
    const auto now = snapshot(installed);
    EXPECT_TRUE(now == old_app || now == new_app) << "neither the old nor the new app";
  }
}

}  // namespace
}  // namespace quellon::update
