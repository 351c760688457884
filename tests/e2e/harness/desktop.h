#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quellon::e2e {

using namespace std::chrono_literals;

inline constexpr const char* kMainWindowTitle = "Quellon Office";

// Runs a program (argument vector, no shell) and returns its standard output; exit status in
// `status` when given. Its standard error goes to the test's.
std::string run_program(const std::vector<std::string>& argv, int* status = nullptr);

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s);

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowGeometry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const WindowGeometry& g);

// The display server a test reads windows from. A test program runs on a virtual X display with a
// window manager; in the Wayland leg a headless Wayland compositor runs beside it
// (with-desktop.sh --wayland), and the shell, preferring the native backend, maps there.
enum class Session { X11, Wayland };
Session leg_session();  // Wayland in the Wayland leg, else X11

// Windows by title. X windows through xdotool, xwininfo and wmctrl; Wayland toplevels through
// the compositor's tree, named by their client's process id ("wayland:<pid>"), since a hidden
// toplevel is unmapped and comes back as a new one. The functions that take an id answer for the
// session that id belongs to.
std::optional<std::string> find_window(const std::string& title, Session session = leg_session());
int count_windows(const std::string& title, Session session = leg_session());
bool window_viewable(const std::string& id);
// Minimised: the window manager keeps it (in the task list) in the iconic state. X only.
bool window_minimized(const std::string& id);
// The shell's main window, once it is shown; nullopt after `timeout`.
std::optional<std::string> wait_for_main_window(std::chrono::milliseconds timeout = 20s,
                                                Session session = leg_session());
std::optional<WindowGeometry> window_geometry(const std::string& id);  // inner, screen-relative
std::string active_window(Session session = leg_session());
// The desktop's close: the window manager's [x] under X, the compositor's close request
// (xdg_toplevel.close) under Wayland.
void request_close(const std::string& id);
// Real key presses into the window, focused first: `keys` as xdotool names them ("ctrl+r", "F5",
// "alt+Left"). X through the XTEST extension, Wayland through the compositor's virtual keyboard.
void press_keys(const std::string& id, const std::string& keys);
// A real click at (x, y) in the window's content, the window focused first: X through the XTEST
// extension, Wayland through the compositor's seat cursor. `button` as xdotool numbers them: 1
// the left, 3 the right.
void click(const std::string& id, int x, int y, int button = 1);
void resize_window(const std::string& id, int width, int height);
void move_window(const std::string& id, int x, int y);  // X only: Wayland clients are not moved
// X only: the top-left corner of the window manager's frame (the outer position that the
// window-state file holds) and the size of the client area.
std::optional<WindowGeometry> frame_placement(const std::string& id);
// Maximised as the desktop tells the window. Under the Wayland leg's tiling compositor a tiled
// toplevel is the one told it is maximised; the compositor ignores a client's own request.
bool window_maximized(const std::string& id);
void set_window_maximized(const std::string& id, bool on);

// Key presses as a keyboard makes them, to the focused window, in xdotool's names ("Escape",
// "ctrl+plus", "KP_Add"); under Wayland through the virtual-keyboard protocol (wtype).
void press_keys(const std::string& combination);
void type_text(const std::string& text);

}  // namespace quellon::e2e
