/*
 * Implements the changing calls of the fake window. Each setter goes through change(), which
 * records the call and decides whether it fails; the state fields are updated only on success, so
 * a failed call is visible in the record but not in the state.
 */
#include "fake_window.h"

namespace quellon::fakes {
namespace {

std::string text(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::vector<std::string> FakeWindow::changes() const {
  // These must match the names the header passes to answer(); a query missing here would be
  // reported as a change.
  static const std::set<std::string> queries = {"is_maximized", "is_minimized",   "is_fullscreen",
                                                "is_decorated", "is_resizable",   "is_visible",
                                                "inner_size",   "outer_position", "monitors"};
  std::vector<std::string> result;
  for (const auto& call : calls) {
    if (!queries.count(call)) result.push_back(call);
  }
  return result;
}

Status<> FakeWindow::change(const std::string& name, const std::string& detail) {
  calls.push_back(detail.empty() ? name : name + "(" + detail + ")");
  if (journal) journal->push_back(calls.back());
  // Failure is looked up by the bare name, so "set_inner_size" fails for every size although the
  // record says "set_inner_size(800x600)".
  if (failing.count(name)) return fail("fake: " + name + " failed");
  return Ok{};
}

Status<> FakeWindow::show() {
  auto done = change("show", "");
  if (done.ok()) visible = true;
  return done;
}

Status<> FakeWindow::hide() {
  auto done = change("hide", "");
  if (done.ok()) visible = false;
  return done;
}

Status<> FakeWindow::minimize() {
  auto done = change("minimize", "");
  if (done.ok()) minimized = visible = true;
  return done;
}

Status<> FakeWindow::focus(std::optional<std::string> activation_token) {
  return change("focus", activation_token.value_or(""));
}

Status<> FakeWindow::set_decorations(bool value) {
  auto done = change("set_decorations", text(value));
  if (done.ok()) decorated = value;
  return done;
}

Status<> FakeWindow::set_outer_position(PhysicalPosition value) {
  // Refused before change(), so this attempt is not recorded.
  if (!positioned) return fail("fake: no position");
  auto done = change("set_outer_position", std::to_string(value.x) + "," + std::to_string(value.y));
  if (!done.ok()) return done;
  position = value;
  // Runs after the position is stored and before the setter returns, so a callback that queries
  // the window sees the new value.
  if (while_moving) while_moving(value);
  return done;
}

Status<> FakeWindow::set_inner_size(PhysicalSize value) {
  auto done =
      change("set_inner_size", std::to_string(value.width) + "x" + std::to_string(value.height));
  if (!done.ok()) return done;
  size = value;
  if (while_resizing) while_resizing(value);
  return done;
}

Status<> FakeWindow::maximize() {
  auto done = change("maximize", "");
  if (done.ok()) maximized = true;
  return done;
}

Status<> FakeWindow::set_fullscreen(bool value) {
  auto done = change("set_fullscreen", text(value));
  if (done.ok()) fullscreen = value;
  return done;
}

}  // namespace quellon::fakes
