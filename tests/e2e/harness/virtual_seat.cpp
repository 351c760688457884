// quellon-e2e-seat: keeps a keyboard and a pointer on a Wayland compositor's seat until it is ended
// or the compositor goes (the virtual-keyboard protocol and the wlroots virtual-pointer protocol,
// both version 1). It prints "ready" once the compositor has both.
//
// A headless compositor has no input device of its own, so without this each key press (wtype) or
// click (quellon-e2e-click) would bring the seat's first keyboard or pointer and take it away
// again. A client takes a device up only when it next reads its events: one busy with its start
// asked for the keyboard after the keys had gone by, and they were lost. With a keyboard and a
// pointer always on the seat, a client holds both from its start, and the input of a device added
// later reaches it in order.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "harness/virtual_devices.h"

namespace {

using namespace quellon::e2e;

// A keyboard must have a keymap before the compositor uses it; this one has a single key, which
// is never pressed.
constexpr std::string_view kKeymap = R"(xkb_keymap {
xkb_keycodes "seat" { minimum = 8; maximum = 9; <K1> = 9; };
xkb_types "seat" { include "complete" };
xkb_compatibility "seat" { include "complete" };
xkb_symbols "seat" { key <K1> { [ Shift_L ] }; };
};
)";

// The keymap in a file the compositor can map: the text and its terminating zero.
int keymap_file() {
  int fd = memfd_create("quellon-e2e-keymap", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (write(fd, kKeymap.data(), kKeymap.size()) != static_cast<ssize_t>(kKeymap.size()) ||
      write(fd, "", 1) != 1 || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "quellon-e2e-seat: no Wayland display\n");
    return 1;
  }
  const VirtualDeviceGlobals globals = bind_virtual_device_globals(display);
  if (!globals.seat || !globals.keyboards || !globals.pointers) {
    std::fprintf(stderr,
                 "quellon-e2e-seat: the compositor offers no virtual keyboard or pointer\n");
    return 1;
  }
  const int keymap = keymap_file();
  if (keymap < 0) {
    std::perror("quellon-e2e-seat: keymap");
    return 1;
  }
  wl_proxy* keyboard = create_virtual_keyboard(globals);
  wl_proxy_marshal_flags(keyboard, kSetKeymap, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                         keymap, static_cast<uint32_t>(kKeymap.size() + 1));
  close(keymap);
  create_virtual_pointer(globals);
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "quellon-e2e-seat: the compositor refused the devices\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (wl_display_dispatch(display) != -1) {
  }
  return 0;
}
