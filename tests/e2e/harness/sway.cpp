/*
 * Drives the sway compositor by running its swaymsg program and parsing the JSON it prints. The
 * window queries flatten the whole container tree into a list on each call, so nothing is cached
 * between them. Commands go back through swaymsg, while a click goes through a separate program
 * that needs the layout's size.
 */
#include "harness/sway.h"

#include <algorithm>

#include "common/json.h"
#include "harness/desktop.h"

namespace quellon::e2e::sway {
namespace {

// Walks depth first; `floating` tells which of its parent's two lists held the node. Nodes without
// a numeric pid, such as outputs and workspaces, are only passed through.
void collect(const Json& node, bool floating, std::vector<View>& out) {
  if (node.contains("pid") && node["pid"].is_number()) {
    const Json& frame = node["rect"];
    const Json& content = node["window_rect"];
    out.push_back({node["id"].get<long>(), node["pid"].get<int>(), node.value("name", ""),
                   node.value("visible", false), node.value("focused", false), floating,
                   frame["x"].get<int>() + content["x"].get<int>(),
                   frame["y"].get<int>() + content["y"].get<int>(), content["width"].get<int>(),
                   content["height"].get<int>()});
  }
  for (const Json& child : node.value("nodes", Json::array())) collect(child, false, out);
  for (const Json& child : node.value("floating_nodes", Json::array())) collect(child, true, out);
}

}  // namespace

std::vector<View> views() {
  std::string tree = run_program({"swaymsg", "-r", "-t", "get_tree"});
  Json root = Json::parse(tree, nullptr, /*allow_exceptions=*/false);
  std::vector<View> out;
  // Output that does not parse gives a discarded value, which is no object, so the list stays
  // empty instead of the parse throwing.
  if (root.is_object()) collect(root, false, out);
  return out;
}

std::optional<View> focused_view() {
  for (const View& view : views())
    if (view.focused) return view;
  return std::nullopt;
}

void command(const View& view, const std::string& what) {
  // The con_id criterion aims the command at this container, whichever one has the focus.
  run_program({"swaymsg", "[con_id=" + std::to_string(view.id) + "] " + what});
}

// The layout's size: what the virtual pointer's absolute positions are relative to.
void click(int x, int y, int button) {
  Json outputs = Json::parse(run_program({"swaymsg", "-r", "-t", "get_outputs"}), nullptr, false);
  int width = 0, height = 0;
  if (!outputs.is_array()) outputs = Json::array();
  for (const Json& output : outputs) {
    const Json& rect = output["rect"];
    // The far edge counts, not the sum of sizes: 1920 wide outputs at x 0 and x 1920 give 3840.
    width = std::max(width, rect["x"].get<int>() + rect["width"].get<int>());
    height = std::max(height, rect["y"].get<int>() + rect["height"].get<int>());
  }
  run_program({QUELLON_E2E_CLICK_PROGRAM, std::to_string(x), std::to_string(y),
               std::to_string(width), std::to_string(height), std::to_string(button)});
}

}  // namespace quellon::e2e::sway
