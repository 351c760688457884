/*
 * Wraps descriptors, whole reads and writes, directory work and child processes so that failed
 * system calls come back as the system's text. In run_program the parent prepares arguments and
 * pipes and forks, and exec_child sets up the child and execs. The parent learns through the
 * report pipe whether that worked, then polls the output pipes, a pidfd and the stop pipe in one
 * loop, and reaps the child last. UniqueFd closes descriptors on early returns; those opened here
 * are close-on-exec, which the report pipe depends on.
 */
#include "common/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

extern char** environ;

namespace quellon {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Assigning a holder to itself must change nothing: without the test, reset() would close the
  // descriptor it is meant to keep.
  if (this != &other) {
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string os_error(int error) {
  return std::generic_category().message(error);
}

Status<> write_all(int fd, std::string_view bytes) {
  // Sockets need send() for MSG_NOSIGNAL, which write() lacks. The first ENOTSOCK switches to
  // write() for the rest of the call, and the same round then retries the bytes.
  bool socket = true;
  while (!bytes.empty()) {
    ssize_t n = -1;
    if (socket) {
      n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) socket = false;
    }
    if (!socket) n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing and reports no error could repeat forever, so it counts as EIO.
    if (n <= 0) return fail(os_error(n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok{};
}

Result<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return bytes;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

Result<int> wait_for_child(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_error(errno));
  }
  return status;
}

Result<std::filesystem::path> current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
}

Result<std::string> make_unique_directory_at(int dir, std::string_view prefix, mode_t mode) {
  constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::array<unsigned char, 6> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
      return fail(os_error(errno));
    std::string name(prefix);
    // There are 62 characters to pick from: a byte of 65 gives index 3, 'd'.
    for (const unsigned char byte : random) name += kLetters[byte % kLetters.size()];
    if (mkdirat(dir, name.c_str(), mode) == 0) return name;
    if (errno != EEXIST) return fail(os_error(errno));
  }
  return fail(os_error(EEXIST));
}

Status<> remove_tree_at(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(os_error(errno));
  if (!S_ISDIR(st.st_mode)) {
    if (unlinkat(dir, name.c_str(), 0) != 0) return fail(os_error(errno));
    return Ok{};
  }
  UniqueFd owned(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!owned.valid()) return fail(os_error(errno));
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> entries(fdopendir(owned.get()));
  if (!entries) return fail(os_error(errno));
  const int fd = owned.release();  // the listing closes it
  // Names are gathered before removal starts, since removing entries during readdir() may upset
  // the listing. `entries` keeps `fd` open until this call returns, so the recursion can use it.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries.get())) {
    const std::string_view child = entry->d_name;
    if (child != "." && child != "..") names.emplace_back(child);
  }
  for (const std::string& child : names) QUELLON_TRY(remove_tree_at(fd, child));
  if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) return fail(os_error(errno));
  return Ok{};
}

namespace {

constexpr std::chrono::milliseconds kGrace{1000};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Status<> make_pipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return fail(os_error(errno));
  pipe.read = UniqueFd(ends[0]);
  pipe.write = UniqueFd(ends[1]);
  return Ok{};
}

// In the forked child: only system calls until exec. A failure's errno goes to `report`.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const RunOptions& options,
                             bool own_group, int output, int errors, int report) {
  // The signal mask survives fork and exec: a program started from a thread that blocks SIGTERM
  // would otherwise begin with it blocked and not react to end_child's first signal.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (own_group) setpgid(0, 0);
  bool ok = true;
  if (options.stdin_fd >= 0) ok = ok && dup2(options.stdin_fd, STDIN_FILENO) >= 0;
  if (output >= 0) ok = ok && dup2(output, STDOUT_FILENO) >= 0;
  if (errors >= 0) ok = ok && dup2(errors, STDERR_FILENO) >= 0;
  // Comes after the standard error redirection, so that standard output follows it into the
  // collecting pipe, if there is one.
  if (options.stdout_to_stderr) ok = ok && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
  if (ok && options.user) {
    // Groups go first, because after setuid() the process may no longer be allowed to change them.
    // For a user other than root, the last test demands that becoming root again fails.
    ok = setgroups(0, nullptr) == 0 && setgid(options.user->gid) == 0 &&
         setuid(options.user->uid) == 0 && (options.user->uid == 0 || setuid(0) != 0);
  }
  if (ok && options.executable_fd >= 0) {
    // A script's interpreter reads the program through /dev/fd, so the descriptor stays open.
    if (fcntl(options.executable_fd, F_SETFD, 0) == 0)
      execveat(options.executable_fd, "", argv, envp, AT_EMPTY_PATH);
  } else if (ok) {
    execvpe(argv[0], argv, envp);
  }
  // When that last test finds root still reachable, no call has failed and errno may be 0; EPERM
  // then gives the parent a real error to report.
  const int error = errno == 0 ? EPERM : errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

// Ends the child (its group when it has one): SIGTERM, then SIGKILL when it is still there after
// the grace period.
void end_child(pid_t pid, int pidfd, bool own_group) {
  const pid_t target = own_group ? -pid : pid;
  kill(target, SIGTERM);
  // A pidfd turns readable when its process ends, so a result above 0 means the child has gone and
  // SIGKILL is not sent.
  pollfd exited{pidfd, POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&exited, 1, static_cast<int>(kGrace.count()))) < 0 && errno == EINTR) {
  }
  if (ready <= 0) kill(target, SIGKILL);
}

}  // namespace

Result<RunOutcome> run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) return fail(std::string("no program to run"));
  if (options.stop.stop_requested()) return RunOutcome{.ended = true};
  // The pointer lists borrow the caller's strings and are built before fork(): in a process with
  // threads, the child must not allocate, as another thread may have held the allocator's lock.
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> environment;
  if (options.environment) {
    for (const auto& entry : *options.environment)
      environment.push_back(const_cast<char*>(entry.c_str()));
    environment.push_back(nullptr);
  }
  char* const* envp = options.environment ? environment.data() : environ;

  Pipe output;
  Pipe errors;
  Pipe report;
  Pipe stopped;
  if (options.output) QUELLON_TRY(make_pipe(output));
  if (options.errors) QUELLON_TRY(make_pipe(errors));
  QUELLON_TRY(make_pipe(report));
  QUELLON_TRY(make_pipe(stopped));
  const bool own_group = options.stop.stop_possible() || options.time_limit.count() > 0;

  const pid_t pid = fork();
  if (pid < 0) return fail(os_error(errno));
  if (pid == 0) {
    exec_child(args.data(), envp, options, own_group, output.write.get(), errors.write.get(),
               report.write.get());
  }
  if (own_group) setpgid(pid, pid);  // also here, so that ending the group cannot miss the child
  output.write.reset();
  errors.write.reset();
  report.write.reset();
  int error = 0;
  ssize_t got = 0;
  // A successful exec closes the child's write end, so 0 bytes means the program runs, while a
  // whole int is the errno of a failed start. The parent's own write end must be closed by now, or
  // this read would never end.
  while ((got = read(report.read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got == sizeof error) {
    (void)wait_for_child(pid);
    return fail(os_error(error));
  }

  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  // Wakes the poll below from whichever thread requests the stop; if that has happened already,
  // the callback runs right here. Declared after the pipe, it is destroyed first and so cannot
  // write to a closed descriptor.
  const std::stop_callback on_stop(options.stop, [&] { (void)!write(stopped.write.get(), "", 1); });
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  RunOutcome outcome;
  bool exited = !pidfd.valid();  // without a pidfd only the pipes' ends are waited for
  for (;;) {
    std::vector<pollfd> watched;
    for (UniqueFd* pipe : {&output.read, &errors.read})
      if (pipe->valid()) watched.push_back({pipe->get(), POLLIN, 0});
    if (!exited) watched.push_back({pidfd.get(), POLLIN, 0});
    // Tested before the stop pipe joins the list, which would otherwise never be empty. Waiting
    // for the pipes as well as the child keeps output that is read after its exit.
    if (watched.empty()) break;
    watched.push_back({stopped.read.get(), POLLIN, 0});
    int timeout = -1;
    if (options.time_limit.count() > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // poll() takes a negative timeout as no limit, so a deadline 5 ms past must become 0 rather
      // than -5.
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = poll(watched.data(), watched.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0 || (ready > 0 && watched.back().revents != 0)) {
      outcome.ended = true;
      outcome.timed_out = ready == 0;
      if (pidfd.valid()) end_child(pid, pidfd.get(), own_group);
      break;
    }
    if (ready < 0) break;
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      if (entry.fd == pidfd.get()) {
        exited = true;
        continue;
      }
      UniqueFd& pipe = entry.fd == output.read.get() ? output.read : errors.read;
      std::string* sink = entry.fd == output.read.get() ? options.output : options.errors;
      char buffer[4096];
      const ssize_t n = read(pipe.get(), buffer, sizeof buffer);
      if (n > 0) sink->append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) pipe.reset();
    }
  }
  // Reaping comes last: until then an ended child keeps its pid, so the signals above cannot reach
  // an unrelated process.
  auto status = QUELLON_TRY_VALUE(wait_for_child(pid));
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

int run_and_wait(const std::vector<std::string>& argv, const RunOptions& options) {
  auto outcome = run_program(argv, options);
  return outcome.ok() ? outcome->status : -1;
}

}  // namespace quellon
