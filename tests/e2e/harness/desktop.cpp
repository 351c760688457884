#include "harness/desktop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <thread>

namespace quellon::e2e {

std::string run_program(const std::vector<std::string>& argv, int* status) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipe_fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (status) *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return out;
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

std::optional<std::string> find_window(const std::string& title) {
  // The toplevel that the window manager manages: wmctrl lists exactly those.
  std::string list = run_program({"wmctrl", "-l"});
  std::regex line("^(0x[0-9a-f]+)\\s+\\S+\\s+\\S+\\s+(.*)$");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    std::string row =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch match;
    if (std::regex_match(row, match, line) && match[2] == title) return match[1].str();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

bool window_viewable(const std::string& id) {
  return run_program({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
}

std::optional<std::string> wait_for_main_window(std::chrono::milliseconds timeout) {
  std::optional<std::string> shown;
  wait_until(
      [&] {
        shown = find_window(kMainWindowTitle);
        return shown && window_viewable(*shown);
      },
      timeout);
  if (shown && !window_viewable(*shown)) return std::nullopt;
  return shown;
}

std::optional<WindowGeometry> window_geometry(const std::string& id) {
  std::string info = run_program({"xwininfo", "-id", id});
  auto field = [&](const std::string& name) -> std::optional<int> {
    std::smatch match;
    std::regex pattern(name + ":\\s+(-?[0-9]+)");
    if (!std::regex_search(info, match, pattern)) return std::nullopt;
    return std::stoi(match[1]);
  };
  auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
  auto width = field("Width"), height = field("Height");
  if (!x || !y || !width || !height) return std::nullopt;
  return WindowGeometry{*x, *y, *width, *height};
}

std::string active_window() {
  std::string out = run_program({"xdotool", "getactivewindow"});
  if (out.empty()) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", std::stoul(out));
  return buffer;
}

void request_close(const std::string& id) {
  run_program({"wmctrl", "-i", "-c", id});
}

void resize_window(const std::string& id, int width, int height) {
  run_program({"xdotool", "windowsize", id, std::to_string(width), std::to_string(height)});
}

void move_window(const std::string& id, int x, int y) {
  run_program({"xdotool", "windowmove", id, std::to_string(x), std::to_string(y)});
}

}  // namespace quellon::e2e
