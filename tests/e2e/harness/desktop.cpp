#include "harness/desktop.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "harness/sway.h"
#include "support/run_program.h"

namespace quellon::e2e {

std::string run_program(const std::vector<std::string>& argv, int* status) {
  auto run = support::run_program(argv);
  if (status) *status = run.status;
  std::cerr << run.err;
  return std::move(run.out);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

namespace {

constexpr std::string_view kWaylandPrefix = "wayland:";

// A Wayland window id: "wayland:<pid>" is the shell's main window, "wayland:<pid>/<title>" its
// other toplevel of that title (a dialog, a child window).
struct WaylandWindow {
  int pid = 0;
  std::string title;  // empty for the main window
};

std::optional<WaylandWindow> wayland_window(const std::string& id) {
  if (id.rfind(kWaylandPrefix, 0) != 0) return std::nullopt;
  std::string rest = id.substr(kWaylandPrefix.size());
  auto slash = rest.find('/');
  return WaylandWindow{std::stoi(rest.substr(0, slash)),
                       slash == std::string::npos ? std::string() : rest.substr(slash + 1)};
}

std::string wayland_id(const sway::View& view) {
  std::string id = std::string(kWaylandPrefix) + std::to_string(view.pid);
  return view.title == kMainWindowTitle ? id : id + "/" + view.title;
}

// The main window is the toplevel of its title, else the process's first one (the page may
// have renamed it).
std::optional<sway::View> view_of(const WaylandWindow& window) {
  std::optional<sway::View> first;
  for (const auto& view : sway::views()) {
    if (view.pid != window.pid) continue;
    if (!window.title.empty()) {
      if (view.title == window.title) return view;
      continue;
    }
    if (view.title == kMainWindowTitle) return view;
    if (!first) first = view;
  }
  return first;
}

// Runs a compositor command on the window, when it is there.
void command(const WaylandWindow& window, const std::string& what) {
  if (auto view = view_of(window)) sway::command(*view, what);
}

// The toplevels that the X window manager manages, as wmctrl lists them: id and title.
std::vector<std::pair<std::string, std::string>> x11_windows() {
  std::string list = run_program({"wmctrl", "-l"});
  static const std::regex line("^(0x[0-9a-f]+)\\s+\\S+\\s+\\S+\\s+(.*)$");
  std::vector<std::pair<std::string, std::string>> windows;
  std::istringstream rows(list);
  for (std::string row; std::getline(rows, row);) {
    std::smatch match;
    if (std::regex_match(row, match, line)) windows.emplace_back(match[1], match[2]);
  }
  return windows;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const WindowGeometry& g) {
  return out << g.width << "x" << g.height << " at " << g.x << "," << g.y;
}

Session leg_session() {
  const char* session = std::getenv("QUELLON_E2E_SESSION");
  return session && std::string_view(session) == "wayland" ? Session::Wayland : Session::X11;
}

std::optional<std::string> find_window(const std::string& title, Session session) {
  if (session == Session::Wayland) {
    for (const auto& view : sway::views())
      if (view.title == title) return wayland_id(view);
    return std::nullopt;
  }
  for (const auto& [id, name] : x11_windows())
    if (name == title) return id;
  return std::nullopt;
}

int count_windows(const std::string& title, Session session) {
  if (session == Session::Wayland) {
    auto views = sway::views();
    return static_cast<int>(
        std::count_if(views.begin(), views.end(), [&](const auto& v) { return v.title == title; }));
  }
  auto windows = x11_windows();
  return static_cast<int>(std::count_if(windows.begin(), windows.end(),
                                        [&](const auto& w) { return w.second == title; }));
}

bool window_viewable(const std::string& id) {
  if (auto wayland = wayland_window(id)) {
    auto view = view_of(*wayland);
    return view && view->visible;
  }
  return run_program({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
}

bool window_minimized(const std::string& id) {
  if (wayland_window(id)) return false;  // the Wayland leg's compositor does not minimise
  return run_program({"xprop", "-id", id, "WM_STATE"}).find("window state: Iconic") !=
         std::string::npos;
}

std::optional<std::string> wait_for_main_window(std::chrono::milliseconds timeout,
                                                Session session) {
  std::optional<std::string> shown;
  wait_until(
      [&] {
        shown = find_window(kMainWindowTitle, session);
        return shown && window_viewable(*shown);
      },
      timeout);
  if (shown && !window_viewable(*shown)) return std::nullopt;
  return shown;
}

std::optional<WindowGeometry> window_geometry(const std::string& id) {
  if (auto wayland = wayland_window(id)) {
    auto view = view_of(*wayland);
    if (!view) return std::nullopt;
    return WindowGeometry{view->x, view->y, view->width, view->height};
  }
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

std::string active_window(Session session) {
  if (session == Session::Wayland) {
    auto view = sway::focused_view();
    return view ? wayland_id(*view) : std::string();
  }
  std::string out = run_program({"xdotool", "getactivewindow"});
  if (out.empty()) return {};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08lx", std::stoul(out));
  return buffer;
}

void request_close(const std::string& id) {
  if (auto wayland = wayland_window(id)) return command(*wayland, "kill");
  run_program({"wmctrl", "-i", "-c", id});
}

namespace {

// wtype's keyboard exists only while it runs, beside the one that stays on the seat
// (with-desktop.sh), so its keys reach a client that holds the seat's keyboard in order, whenever
// it reads them; it waits `settle_ms` before the keys and after them. Its keymap holds
// only the keys it sends, numbered from the lowest keycode in the order they come; GTK 3 on
// Wayland never finds a keysym on the keymap's highest keycode, so key bindings (Escape closing
// a dialog, Return activating its default) would miss the last key. An inert key comes last.
void run_wtype(const std::vector<std::string>& input, const std::string& settle_ms = "500") {
  std::vector<std::string> argv{"wtype", "-s", settle_ms, "-d", "50"};
  argv.insert(argv.end(), input.begin(), input.end());
  argv.insert(argv.end(), {"-k", "Shift_L", "-s", "200"});
  run_program(argv);
}

// wtype's arguments for a combination in xdotool's names ("ctrl+plus").
std::vector<std::string> wtype_combination(const std::string& combination) {
  std::vector<std::string> modifiers;
  std::string rest = combination;
  for (auto plus = rest.find('+'); plus != std::string::npos && plus + 1 < rest.size();
       plus = rest.find('+')) {
    modifiers.push_back(rest.substr(0, plus));
    rest = rest.substr(plus + 1);
  }
  std::vector<std::string> keys;
  for (const auto& modifier : modifiers) keys.insert(keys.end(), {"-M", modifier});
  keys.insert(keys.end(), {"-k", rest});
  for (const auto& modifier : modifiers) keys.insert(keys.end(), {"-m", modifier});
  return keys;
}

}  // namespace

void press_keys(const std::string& id, const std::string& keys) {
  if (auto wayland = wayland_window(id)) {
    command(*wayland, "focus");
    run_wtype(wtype_combination(keys), "200");
    return;
  }
  run_program({"xdotool", "windowactivate", "--sync", id});
  run_program({"xdotool", "key", "--clearmodifiers", keys});
}

void click(const std::string& id, int x, int y, int button) {
  if (auto wayland = wayland_window(id)) {
    auto view = view_of(*wayland);
    if (!view) return;
    sway::command(*view, "focus");
    sway::click(view->x + x, view->y + y, button);
    return;
  }
  run_program({"xdotool", "windowactivate", "--sync", id, "mousemove", "--window", id,
               std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void resize_window(const std::string& id, int width, int height) {
  if (auto wayland = wayland_window(id))
    return command(*wayland, "resize set width " + std::to_string(width) + " px height " +
                                 std::to_string(height) + " px");
  run_program({"xdotool", "windowsize", id, std::to_string(width), std::to_string(height)});
}

void move_window(const std::string& id, int x, int y) {
  run_program({"xdotool", "windowmove", id, std::to_string(x), std::to_string(y)});
}

std::optional<WindowGeometry> frame_placement(const std::string& id) {
  auto client = window_geometry(id);
  // left, right, top, bottom: the frame's widths around the client area
  std::string extents = run_program({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  std::smatch match;
  static const std::regex numbers("= (\\d+), (\\d+), (\\d+), (\\d+)");
  if (!client || !std::regex_search(extents, match, numbers)) return std::nullopt;
  return WindowGeometry{client->x - std::stoi(match[1]), client->y - std::stoi(match[3]),
                        client->width, client->height};
}

bool window_maximized(const std::string& id) {
  if (auto wayland = wayland_window(id)) {
    auto view = view_of(*wayland);
    return view && !view->floating;
  }
  std::string state = run_program({"xprop", "-id", id, "_NET_WM_STATE"});
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

void press_keys(const std::string& combination) {
  if (leg_session() == Session::X11) {
    run_program({"xdotool", "key", "--clearmodifiers", combination});
    return;
  }
  run_wtype(wtype_combination(combination));
}

void type_text(const std::string& text) {
  if (leg_session() == Session::X11)
    run_program({"xdotool", "type", "--delay", "20", text});
  else
    run_wtype({text});
}

void set_window_maximized(const std::string& id, bool on) {
  if (auto wayland = wayland_window(id))
    return command(*wayland, on ? "floating disable" : "floating enable");
  run_program({"wmctrl", "-i", "-r", id, "-b",
               std::string(on ? "add" : "remove") + ",maximized_vert,maximized_horz"});
}

}  // namespace quellon::e2e
