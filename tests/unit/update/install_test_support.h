#pragma once

// Shared pieces of the installer tests: scratch directories, application trees and their
// snapshots, and running the installer in a child process.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "common/posix.h"
#include "support/files.h"
#include "update/client/install.h"

namespace quellon::update::testing {

namespace fs = std::filesystem;

// The executable every new application in these tests must hold, as a program that starts and
// answers --version with the update's version.
inline constexpr const char* kExecutable = "quellon-office-desktop";
inline constexpr const char* kUpdateVersion = "0.1.6";
inline constexpr const char* kStartingProgram = "#!/bin/sh\necho 'Quellon Office 0.1.6'\n";

// Installs an archive that was verified elsewhere as version kUpdateVersion, checking only
// kExecutable among its programs (the list's order and its first failure are the end-to-end
// tests' concern).
inline Result<fs::path> install_archive(const std::string& archive, InstallOptions options) {
  options.executables = {kExecutable};
  return install_update({archive, "", kUpdateVersion}, options);
}

class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& parent = fs::temp_directory_path()) {
    std::string name = (parent / "quellon-install-test-XXXXXX").native();
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using quellon::support::read_file;

inline void write_text(const fs::path& path, const std::string& text, fs::perms perms = {}) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (perms != fs::perms{}) fs::permissions(path, perms);
}

// Every entry below `root` (links not followed): relative path -> kind, mode and content.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    const auto status = fs::symlink_status(path);
    const std::string rel = path.lexically_relative(root).native();
    std::ostringstream mode;
    mode << std::oct << static_cast<unsigned>(status.permissions());
    if (fs::is_symlink(status)) {
      tree[rel] = "link -> " + fs::read_symlink(path).native();
    } else if (fs::is_directory(status)) {
      tree[rel] = "dir " + mode.str();
    } else {
      tree[rel] = "file " + mode.str() + " " + read_file(path);
    }
  }
  return tree;
}

// Runs `body` in a forked child and returns the text it produced there.
inline std::string run_in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  UniqueFd from_child(fds[0]);
  UniqueFd to_parent(fds[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    from_child.reset();
    _exit(write_all(to_parent.get(), body()).ok() ? 0 : 2);
  }
  to_parent.reset();
  auto result = read_all(from_child.get());
  const auto status = wait_for_child(pid);
  EXPECT_TRUE(result.ok() && status.ok() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "child did not finish";
  return result.ok() ? std::move(*result) : std::string();
}

}  // namespace quellon::update::testing
