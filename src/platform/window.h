#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quellon::platform {

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct MonitorArea {
  PhysicalPosition position;
  PhysicalSize size;
};

// A window that holds one webview with the same label. show, hide and focus may be called from
// any thread: they are requests that the event loop carries out. Every other operation runs on
// the main thread only. A window that has been destroyed answers errors.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // False where the display server keeps window positions to itself (Wayland): there the outer
  // position can be neither read nor set, and outer_position and set_outer_position fail.
  virtual bool has_position() const = 0;

  virtual Status<> show() = 0;
  virtual Status<> hide() = 0;
  // Iconifies the window, showing it first if it is hidden: it stays reachable from the desktop.
  virtual Status<> minimize() = 0;
  // Brings the window to the front with the keyboard focus, un-minimising it. Desktops that
  // prevent focus stealing grant it only with the activation token (or startup id) that they
  // handed to the application for this request.
  virtual Status<> focus(std::optional<std::string> activation_token = std::nullopt) = 0;

  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<std::vector<MonitorArea>> monitors() const = 0;

  virtual Status<> set_decorations(bool decorated) = 0;
  virtual Status<> set_outer_position(PhysicalPosition position) = 0;
  virtual Status<> set_inner_size(PhysicalSize size) = 0;
  virtual Status<> maximize() = 0;
  virtual Status<> set_fullscreen(bool fullscreen) = 0;
};

}  // namespace quellon::platform
