// quellon-e2e-click X Y WIDTH HEIGHT [BUTTON]: one click at (X, Y) of a Wayland compositor's
// layout, WIDTH x HEIGHT in size, of the left button or of BUTTON as xdotool numbers them (3 the
// right one), through a virtual pointer (the wlroots virtual-pointer protocol, version 1). The
// pointer exists only while this runs, beside the one that stays on the seat (quellon-e2e-seat):
// the client already holds the seat's pointer, so the motion and the click reach it in order, and
// the pauses space them as a hand would.
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "harness/virtual_devices.h"

namespace {

using namespace std::chrono_literals;
using namespace quellon::e2e;

uint32_t now_ms() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT [BUTTON]\n", argv[0]);
    return 2;
  }
  const uint32_t button = argc == 6 && std::atoi(argv[5]) == 3 ? BTN_RIGHT : BTN_LEFT;
  const auto x = static_cast<uint32_t>(std::atoi(argv[1]));
  const auto y = static_cast<uint32_t>(std::atoi(argv[2]));
  const auto width = static_cast<uint32_t>(std::atoi(argv[3]));
  const auto height = static_cast<uint32_t>(std::atoi(argv[4]));
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "quellon-e2e-click: no Wayland display\n");
    return 1;
  }
  const VirtualDeviceGlobals globals = bind_virtual_device_globals(display);
  if (!globals.seat || !globals.pointers) {
    std::fprintf(stderr, "quellon-e2e-click: the compositor offers no virtual pointer\n");
    return 1;
  }
  wl_proxy* pointer = create_virtual_pointer(globals);
  wl_display_roundtrip(display);
  std::this_thread::sleep_for(300ms);

  wl_proxy_marshal_flags(pointer, kMotionAbsolute, nullptr, 1, 0, now_ms(), x, y, width, height);
  wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
  wl_display_roundtrip(display);
  std::this_thread::sleep_for(100ms);
  for (uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
    wl_proxy_marshal_flags(pointer, kButton, nullptr, 1, 0, now_ms(), button, state);
    wl_proxy_marshal_flags(pointer, kFrame, nullptr, 1, 0);
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(200ms);

  wl_proxy_marshal_flags(pointer, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
