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
#include <cstring>
#include <string_view>

namespace {

// The protocols' requests in their order; their opcodes are their places here.
extern const wl_interface keyboard_interface;
extern const wl_interface pointer_interface;
const wl_interface* keyboard_types[] = {&wl_seat_interface, &keyboard_interface};
const wl_interface* pointer_types[] = {&wl_seat_interface, &pointer_interface};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

const wl_message keyboard_manager_requests[] = {{"create_virtual_keyboard", "on", keyboard_types}};
const wl_interface keyboard_manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                                 keyboard_manager_requests,         0, nullptr};
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuu", no_types},
    {"destroy", "", no_types},
};
const wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                         keyboard_requests,         0, nullptr};

const wl_message pointer_manager_requests[] = {
    {"create_virtual_pointer", "?on", pointer_types},
    {"destroy", "", no_types},
};
const wl_interface pointer_manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                                pointer_manager_requests,          0, nullptr};
const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},   {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},   {"axis", "uuf", no_types},
    {"frame", "", no_types},       {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types}, {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
const wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                        pointer_requests,          0, nullptr};

// A keyboard must have a keymap before the compositor uses it; this one has a single key, which
// is never pressed.
constexpr std::string_view kKeymap = R"(xkb_keymap {
xkb_keycodes "seat" { minimum = 8; maximum = 9; <K1> = 9; };
xkb_types "seat" { include "complete" };
xkb_compatibility "seat" { include "complete" };
xkb_symbols "seat" { key <K1> { [ Shift_L ] }; };
};
)";

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* keyboards = nullptr;
  wl_proxy* pointers = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, keyboard_manager_interface.name) == 0)
    globals->keyboards =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &keyboard_manager_interface, 1));
  else if (std::strcmp(interface, pointer_manager_interface.name) == 0)
    globals->pointers =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointer_manager_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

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
  Globals globals;
  const wl_registry_listener listener = {on_global, on_global_remove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &globals);
  wl_display_roundtrip(display);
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
  wl_proxy* keyboard = wl_proxy_marshal_flags(globals.keyboards, 0, &keyboard_interface, 1, 0,
                                              globals.seat, nullptr);
  wl_proxy_marshal_flags(keyboard, 0, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap,
                         static_cast<uint32_t>(kKeymap.size() + 1));
  close(keymap);
  wl_proxy_marshal_flags(globals.pointers, 0, &pointer_interface, 1, 0, globals.seat, nullptr);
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
