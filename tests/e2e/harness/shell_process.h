#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quellon::e2e {

// A fresh, empty directory removed at destruction.
class TempDir {
 public:
  TempDir();
  // In `parent` rather than the temporary directory.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The real shell binary in a child process that leads a process group of its own, with a home of
// its own: XDG data, config and runtime directories under a temporary root, output captured to a
// file.
class ShellProcess {
 public:
  struct Options {
    std::map<std::string, std::string> env;  // added to (or replacing) the inherited environment
    std::string binary;                      // default: the development build's launcher
    std::filesystem::path root;              // default: a new temporary directory
  };

  explicit ShellProcess(Options options = {});
  ~ShellProcess();

  void start();
  // The exit code, or nullopt when it is still running after `timeout`. A death by signal is
  // reported as 128 + the signal number.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);
  bool running();
  void kill_now();  // the process and every process of its group
  std::string output() const;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const;    // the application's data directory
  std::filesystem::path config_dir() const;  // the application's configuration directory
  std::filesystem::path cache_dir() const;   // the application's cache directory
  std::filesystem::path runtime_dir() const { return root_ / "runtime"; }
  std::filesystem::path bin_dir() const { return root_ / "bin"; }  // first on PATH

 private:
  Options options_;
  std::optional<TempDir> owned_root_;
  std::filesystem::path root_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// The invoke key as the running shell holds it, read from its memory: the page cannot read it,
// so only this way can a test send requests with a key that no page script handed over.
std::optional<std::string> invoke_key_of(pid_t pid);

// Puts an xdg-open first on the shell's PATH that appends "<argument count>:<arguments>" to
// opened.txt in the shell's root, writes its environment (`env`) over opener-environment.txt and
// exits with `exit_status`; opened() and opener_environment() read what it recorded.
void install_recording_opener(const ShellProcess& shell, int exit_status = 0);
std::string opened(const ShellProcess& shell);
std::string opener_environment(const ShellProcess& shell);

// Names ~/Downloads in the shell's user-dirs.dirs, as a desktop does, and returns that folder
// (the download code creates it).
std::filesystem::path use_download_folder(const ShellProcess& shell);

class PageServer;

// Starts `shell` and waits until it has loaded its first page from `server` and shows its main
// window, whose id goes to `window`. A failure carries the shell's output.
::testing::AssertionResult start_until_shown(ShellProcess& shell, PageServer& server,
                                             std::string& window);

inline constexpr const char* kIdentifier = "com.quellon.officedesktop";

}  // namespace quellon::e2e
