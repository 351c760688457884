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
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The protocol's requests in its order; their opcodes are their places here.
extern const wl_interface virtual_pointer_interface;
const wl_interface* create_types[] = {&wl_seat_interface, &virtual_pointer_interface};
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message manager_requests[] = {
    {"create_virtual_pointer", "?on", create_types},
    {"destroy", "", no_types},
};
const wl_interface manager_interface = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, manager_requests, 0, nullptr};
const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},   {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},   {"axis", "uuf", no_types},
    {"frame", "", no_types},       {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types}, {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};
const wl_interface virtual_pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                                pointer_requests,          0, nullptr};
enum Request : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };

struct Globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, manager_interface.name) == 0)
    globals->manager =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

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
  Globals globals;
  const wl_registry_listener listener = {on_global, on_global_remove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &globals);
  wl_display_roundtrip(display);
  if (!globals.seat || !globals.manager) {
    std::fprintf(stderr, "quellon-e2e-click: the compositor offers no virtual pointer\n");
    return 1;
  }
  wl_proxy* pointer = wl_proxy_marshal_flags(globals.manager, 0, &virtual_pointer_interface, 1, 0,
                                             globals.seat, nullptr);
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
