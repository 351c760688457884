#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

namespace quellon::fakes {

using platform::MonitorArea;
using platform::PhysicalPosition;
using platform::PhysicalSize;

// A window that keeps its state in plain fields, records every call in order ("maximize",
// "set_inner_size(800x600)", ...) and answers an error for each call named in `failing`. Its
// changes also go to `journal` when set, so that they can be ordered among other calls.
class FakeWindow : public platform::Window {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool visible = false;
  PhysicalSize size{1280, 820};
  PhysicalPosition position{40, 30};
  std::vector<MonitorArea> monitor_areas{{{0, 0}, {1920, 1080}}};
  bool positioned = true;  // false: a display server that keeps positions to itself

  std::set<std::string> failing;
  // Run inside the setters, the way a platform may report the change before it returns.
  std::function<void(PhysicalPosition)> while_moving;
  std::function<void(PhysicalSize)> while_resizing;

  mutable std::vector<std::string> calls;
  std::vector<std::string>* journal = nullptr;

  // The calls that change the window, without the queries.
  std::vector<std::string> changes() const;

  const std::string& label() const override { return label_; }
  bool has_position() const override { return positioned; }

  Status<> show() override;
  Status<> hide() override;
  Status<> minimize() override;
  Status<> focus(std::optional<std::string> activation_token = std::nullopt) override;

  Result<bool> is_maximized() const override { return answer("is_maximized", maximized); }
  Result<bool> is_minimized() const override { return answer("is_minimized", minimized); }
  Result<bool> is_fullscreen() const override { return answer("is_fullscreen", fullscreen); }
  Result<bool> is_decorated() const override { return answer("is_decorated", decorated); }
  Result<bool> is_resizable() const override { return answer("is_resizable", resizable); }
  Result<bool> is_visible() const override { return answer("is_visible", visible); }
  Result<PhysicalSize> inner_size() const override { return answer("inner_size", size); }
  Result<PhysicalPosition> outer_position() const override {
    if (!positioned) return fail("fake: no position");
    return answer("outer_position", position);
  }
  Result<std::vector<MonitorArea>> monitors() const override {
    return answer("monitors", monitor_areas);
  }

  Status<> set_decorations(bool value) override;
  Status<> set_outer_position(PhysicalPosition value) override;
  Status<> set_inner_size(PhysicalSize value) override;
  Status<> maximize() override;
  Status<> set_fullscreen(bool value) override;

 private:
  template <class T>
  Result<T> answer(const std::string& name, const T& value) const {
    calls.push_back(name);
    if (failing.count(name)) return fail("fake: " + name + " failed");
    return value;
  }
  Status<> change(const std::string& name, const std::string& detail);

  std::string label_;
};

}  // namespace quellon::fakes
