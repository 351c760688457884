#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellon::e2e {

using namespace std::chrono_literals;

inline constexpr const char* kMainWindowTitle = "Quellon Office";

// Runs a program (argument vector, no shell) and returns its standard output; exit status in
// `status` when given.
std::string run_program(const std::vector<std::string>& argv, int* status = nullptr);

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// X windows by title, through xdotool, xwininfo and wmctrl.
std::optional<std::string> find_window(const std::string& title);
bool window_viewable(const std::string& id);
// The shell's main window, once the window manager shows it; nullopt after `timeout`.
std::optional<std::string> wait_for_main_window(std::chrono::milliseconds timeout = 20s);
std::optional<WindowGeometry> window_geometry(const std::string& id);  // inner, root-relative
std::string active_window();
void request_close(const std::string& id);  // the window manager's close, as a click on [x]
void resize_window(const std::string& id, int width, int height);
void move_window(const std::string& id, int x, int y);

}  // namespace quellon::e2e
