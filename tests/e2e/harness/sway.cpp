#include "harness/sway.h"

#include "common/json.h"
#include "harness/desktop.h"

namespace quellon::e2e::sway {
namespace {

void collect(const Json& node, bool floating, std::vector<View>& out) {
  if (node.contains("pid") && node["pid"].is_number()) {
    const Json& frame = node["rect"];
    const Json& content = node["window_rect"];
    out.push_back({node["pid"].get<int>(), node.value("name", ""), node.value("visible", false),
                   node.value("focused", false), floating,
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
  if (root.is_object()) collect(root, false, out);
  return out;
}

std::optional<View> view_of(int pid) {
  for (const View& view : views())
    if (view.pid == pid) return view;
  return std::nullopt;
}

std::optional<View> focused_view() {
  for (const View& view : views())
    if (view.focused) return view;
  return std::nullopt;
}

void command(int pid, const std::string& what) {
  run_program({"swaymsg", "[pid=" + std::to_string(pid) + "] " + what});
}

}  // namespace quellon::e2e::sway
