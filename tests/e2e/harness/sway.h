#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quellon::e2e::sway {

// A toplevel as the compositor of the Wayland leg (sway, headless) shows it. Its content is the
// client's area inside the compositor's border and title bar, in output coordinates.
struct View {
  long id = 0;  // the compositor's own, for commands; a toplevel hidden and shown gets a new one
  int pid = 0;
  std::string title;
  bool visible = false;
  bool focused = false;
  bool floating = false;  // a tiled view is one the compositor tells the client is maximised
  int x = 0, y = 0, width = 0, height = 0;
};

// Every mapped toplevel, read from the compositor's tree (swaymsg -t get_tree). A hidden window
// is unmapped and so absent.
std::vector<View> views();
std::optional<View> focused_view();

// Runs a compositor command on one toplevel ("kill" asks it to close, "resize set ...",
// "floating disable" tiles it, "focus").
void command(const View& view, const std::string& what);

// A click at (x, y) of the layout, as a pointer makes it: a virtual pointer that the compositor
// adds to its seat for the click, beside the one that stays there. `button` as xdotool numbers
// them: 1 the left, 3 the right.
void click(int x, int y, int button = 1);

}  // namespace quellon::e2e::sway
