/*
 * Runs a program in a home directory of its own, follows it to its end, and lets tests observe it
 * from outside through its log, its memory and the files a recording xdg-open writes. Construction
 * only prepares directories, so a test can put scripts and settings under the root before start().
 * From then on pid_ and exit_code_ carry the state: pid_ is positive until wait_exit() reaps the
 * process, and exit_code_ holds the result afterwards. running() and kill_now() both go through
 * wait_exit().
 */
#include "harness/shell_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/invoke_key.h"
#include "harness/desktop.h"
#include "harness/page_server.h"
#include "support/files.h"

extern char** environ;

namespace quellon::e2e {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
  std::random_device random;
  path_ = parent / ("quellon-e2e-" + std::to_string(random()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

ShellProcess::ShellProcess(Options options) : options_(std::move(options)) {
  if (options_.binary.empty()) options_.binary = QUELLON_LAUNCHER_BINARY;
  // A root passed in is not owned and stays after destruction, so a later process can start with
  // the same home.
  if (options_.root.empty()) {
    owned_root_.emplace();
    root_ = owned_root_->path();
  } else {
    root_ = options_.root;
  }
  fs::create_directories(runtime_dir());
  // The XDG base directory specification requires a runtime directory that only its owner can
  // access.
  fs::permissions(runtime_dir(), fs::perms::owner_all);
  fs::create_directories(bin_dir());
}

// This body runs before the members are destroyed, so the process is killed before owned_root_
// deletes its directory.
ShellProcess::~ShellProcess() {
  kill_now();
}

fs::path ShellProcess::data_dir() const {
  return root_ / "data" / kIdentifier;
}
fs::path ShellProcess::config_dir() const {
  return root_ / "config" / kIdentifier;
}
fs::path ShellProcess::cache_dir() const {
  return root_ / "cache" / kIdentifier;
}

void ShellProcess::start() {
  // A map gives each variable one value, and later writes win: inherited first, then the private
  // directories, then options_.env.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    // Splitting at the first '=' keeps later ones in the value: "A=b=c" becomes A with "b=c".
    auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  env["HOME"] = root_.string();
  env["XDG_DATA_HOME"] = (root_ / "data").string();
  env["XDG_CONFIG_HOME"] = (root_ / "config").string();
  env["XDG_CACHE_HOME"] = (root_ / "cache").string();
  env["XDG_RUNTIME_DIR"] = runtime_dir().string();
  env["PATH"] = bin_dir().string() + ":" + env["PATH"];
  for (const auto& [key, value] : options_.env) env[key] = value;

  std::vector<std::string> texts;
  for (const auto& [key, value] : env) texts.push_back(key + "=" + value);
  // The pointers refer into `texts`, so they are taken only once it is complete; growing it could
  // move the strings.
  std::vector<char*> envp;
  for (auto& text : texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::string log = (root_ / "shell.log").string();
  exit_code_.reset();
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    // Append mode keeps the output of an earlier start() in the same root.
    FILE* out = std::fopen(log.c_str(), "a");
    if (out) {
      dup2(fileno(out), STDOUT_FILENO);
      dup2(fileno(out), STDERR_FILENO);
    }
    chdir(root_.c_str());
    char* argv[] = {options_.binary.data(), nullptr};
    execve(options_.binary.c_str(), argv, envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the test program, and wait_exit() then reports 127.
    _exit(127);
  }
  // Set in the parent as well as the child, so the group exists whichever runs first and
  // kill_now() can address it.
  if (pid_ > 0) setpgid(pid_, pid_);
}

// Polls with WNOHANG every 20 ms and checks at least once, so a zero timeout still notices an
// exit. A process can be reaped only once, hence the stored code for later calls. Death by SIGKILL
// (9) gives 137.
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
  // The guard also matters for the negation below: a pid_ of -1 would turn into process 1, and 0
  // would signal the test's own group.
  if (pid_ <= 0) return;
  // The whole group: a wrapper's children (a bus that dbus-run-session started, say) end with it.
  ::kill(-pid_, SIGKILL);
  wait_exit(std::chrono::seconds(10));
}

std::string ShellProcess::output() const {
  std::ifstream in(root_ / "shell.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// The resident pages of `[start, end)` in `pid`, read through its page map: the engine reserves
// regions of many gigabytes and touches a few pages of them, and a key copy can sit in any. Each
// page comes with the first `overlap` bytes after it, so that text across the boundary is seen.
template <typename Visit>
void for_each_resident_page(int mem, int pagemap, unsigned long start, unsigned long end,
                            size_t overlap, Visit visit) {
  constexpr unsigned long kPage = 4096;
  constexpr size_t kBatch = 8192;  // page-map entries read at once
  std::vector<uint64_t> entries(kBatch);
  std::string page;
  // Each round covers 8192 pages of 4096 bytes, which is 32 MiB of address space for a 64 KiB read
  // of the page map.
  for (unsigned long at = start; at < end; at += kBatch * kPage) {
    const size_t count = std::min<unsigned long>(kBatch, (end - at) / kPage);
    // The page map has one 8-byte entry per page, indexed by address: 0x10000 is page 16, so its
    // entry is at offset 128.
    const ssize_t got = pread(pagemap, entries.data(), count * sizeof(uint64_t),
                              static_cast<off_t>(at / kPage * sizeof(uint64_t)));
    if (got <= 0) return;
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof(uint64_t); ++i) {
      // Bit 63 marks a page held in memory; a swapped-out page has it clear and is skipped too.
      if (!(entries[i] >> 63)) continue;  // not present
      page.resize(kPage + overlap);
      const ssize_t read = pread(mem, page.data(), page.size(), static_cast<off_t>(at + i * kPage));
      // At the end of a mapping the overlap may be unreadable, so a read of one full page or more
      // is accepted and trimmed to what arrived.
      if (read < static_cast<ssize_t>(kPage)) continue;
      page.resize(static_cast<size_t>(read));
      visit(page);
    }
  }
}

}  // namespace

std::optional<std::string> invoke_key_of(pid_t pid) {
  // The bridge script holds the key as `const KEY = "<20 characters of Z85>"`. Freed copies of the
  // script linger with allocator bookkeeping written over them, so only a whole key counts, and
  // every whole copy must agree.
  const std::string marker = "const KEY = \"";
  constexpr size_t kKeyLength = 20;
  // Expects 21 characters, the key and its closing quote. Text cut off by the end of the buffer is
  // shorter and is rejected.
  const auto whole_key = [&](std::string_view text) {
    return text.size() == kKeyLength + 1 && text.back() == '"' &&
           text.substr(0, kKeyLength).find_first_not_of(bridge::kZ85Alphabet) == text.npos;
  };
  const std::string proc = "/proc/" + std::to_string(pid);
  // No key found means another try after 100 ms, up to 20 times, as the script may not be loaded
  // yet. Two different keys end the search at once.
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::ifstream maps(proc + "/maps");
    const int mem = open((proc + "/mem").c_str(), O_RDONLY);
    const int pagemap = open((proc + "/pagemap").c_str(), O_RDONLY);
    std::set<std::string> keys;
    std::string line;
    while (mem >= 0 && pagemap >= 0 && std::getline(maps, line)) {
      unsigned long start = 0, end = 0;
      char perms[5] = {};
      if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
      if (perms[0] != 'r' || perms[1] != 'w') continue;
      // The marker's 13 characters, the key's 20 and the quote make 34, enough for a copy that
      // starts on a page's last byte. A copy seen in two pages counts once, because `keys` is a
      // set.
      const size_t overlap = marker.size() + kKeyLength + 1;
      for_each_resident_page(mem, pagemap, start, end, overlap, [&](const std::string& page) {
        for (size_t at = page.find(marker); at != std::string::npos;
             at = page.find(marker, at + 1)) {
          const std::string_view text =
              std::string_view(page).substr(at + marker.size(), kKeyLength + 1);
          if (whole_key(text)) keys.emplace(text.substr(0, kKeyLength));
        }
      });
    }
    if (mem >= 0) close(mem);
    if (pagemap >= 0) close(pagemap);
    if (keys.size() == 1) return *keys.begin();
    if (keys.size() > 1) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

::testing::AssertionResult start_until_shown(ShellProcess& shell, PageServer& server,
                                             std::string& window) {
  shell.start();
  // The count runs from the server's start, so this waits for `shell` only if no page was loaded
  // from `server` before.
  if (!server.wait_for_pages(1))
    return ::testing::AssertionFailure() << "no page loaded\n" << shell.output();
  auto shown = wait_for_main_window();
  if (!shown) return ::testing::AssertionFailure() << "no main window shown";
  window = *shown;
  return ::testing::AssertionSuccess();
}

fs::path use_download_folder(const ShellProcess& shell) {
  fs::create_directories(shell.root() / "config");
  // $HOME is written literally; it means the shell's root because start() sets HOME to that.
  std::ofstream(shell.root() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  return shell.root() / "Downloads";
}

void install_recording_opener(const ShellProcess& shell, int exit_status) {
  fs::path script = shell.bin_dir() / "xdg-open";
  // The count tells apart calls whose joined arguments look alike: one argument "a b" is recorded
  // as "1:a b", two arguments as "2:a b".
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#:$*\" >> '"
                        << (shell.root() / "opened.txt").string() << "'\nenv > '"
                        << (shell.root() / "opener-environment.txt").string() << "'\nexit "
                        << exit_status << "\n";
  // Without the execute permission the PATH lookup would pass over this script.
  fs::permissions(script, fs::perms::owner_all);
}

std::string opened(const ShellProcess& shell) {
  return support::read_file(shell.root() / "opened.txt");
}

std::string opener_environment(const ShellProcess& shell) {
  return support::read_file(shell.root() / "opener-environment.txt");
}

}  // namespace quellon::e2e
