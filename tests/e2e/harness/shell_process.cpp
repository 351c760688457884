#include "harness/shell_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace quellon::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  path_ = fs::temp_directory_path() / ("quellon-e2e-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ShellProcess::ShellProcess(Options options) : options_(std::move(options)) {
  if (options_.binary.empty()) options_.binary = QUELLON_SHELL_BINARY;
  if (options_.root.empty()) {
    owned_root_.emplace();
    root_ = owned_root_->path();
  } else {
    root_ = options_.root;
  }
  fs::create_directories(runtime_dir());
  fs::permissions(runtime_dir(), fs::perms::owner_all);
  fs::create_directories(bin_dir());
}

ShellProcess::~ShellProcess() {
  kill_now();
}

fs::path ShellProcess::data_dir() const {
  return root_ / "data" / kIdentifier;
}
fs::path ShellProcess::config_dir() const {
  return root_ / "config" / kIdentifier;
}

void ShellProcess::start() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  env["HOME"] = root_.string();
  env["XDG_DATA_HOME"] = (root_ / "data").string();
  env["XDG_CONFIG_HOME"] = (root_ / "config").string();
  env["XDG_RUNTIME_DIR"] = runtime_dir().string();
  env["PATH"] = bin_dir().string() + ":" + env["PATH"];
  for (const auto& [key, value] : options_.env) env[key] = value;

  std::vector<std::string> texts;
  for (const auto& [key, value] : env) texts.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::string log = (root_ / "shell.log").string();
  exit_code_.reset();
  pid_ = fork();
  if (pid_ == 0) {
    FILE* out = std::fopen(log.c_str(), "a");
    if (out) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
    chdir(root_.c_str());
    char* argv[] = {options_.binary.data(), nullptr};
    execve(options_.binary.c_str(), argv, envp.data());
    _exit(127);
  }
}

std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  if (pid_ <= 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool ShellProcess::running() {
  return pid_ > 0 && !wait_exit(std::chrono::milliseconds(0));
}

void ShellProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait_exit(std::chrono::seconds(10));
}

std::string ShellProcess::output() const {
  std::ifstream in(root_ / "shell.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quellon::e2e
