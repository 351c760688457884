/*
 * Describes the two virtual-input protocols to libwayland by hand, finds their managers in the
 * compositor's registry and asks them for devices. Callers bind the globals first, check them for
 * null, and then create a device on which they send requests by opcode. The tables must match the
 * protocols exactly, since libwayland encodes each request from them.
 */
#include "harness/virtual_devices.h"

#include <cstring>

namespace quellon::e2e {
namespace {

// One entry per argument of the signature: the seat passed in, then the interface of the new
// object.
const wl_interface* keyboard_types[] = {&wl_seat_interface, &keyboard_interface};
const wl_interface* pointer_types[] = {&wl_seat_interface, &pointer_interface};
// Null marks an argument that is no typed object. Five entries are enough for the longest
// signature that uses this, "uuuuu".
const wl_interface* no_types[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The protocols' requests in their order.
const wl_message keyboard_manager_requests[] = {{"create_virtual_keyboard", "on", keyboard_types}};
const wl_message keyboard_requests[] = {
    {"keymap", "uhu", no_types},
    {"key", "uuu", no_types},
    {"modifiers", "uuuu", no_types},
    {"destroy", "", no_types},
};
const wl_message pointer_manager_requests[] = {
    {"create_virtual_pointer", "?on", pointer_types},
    {"destroy", "", no_types},
};
// A request's index is its opcode: "frame" is at 4, as kFrame says, and "destroy" at 8. Requests
// that are not sent still have to keep their places.
const wl_message pointer_requests[] = {
    {"motion", "uff", no_types},   {"motion_absolute", "uuuuu", no_types},
    {"button", "uuu", no_types},   {"axis", "uuf", no_types},
    {"frame", "", no_types},       {"axis_source", "u", no_types},
    {"axis_stop", "uu", no_types}, {"axis_discrete", "uufi", no_types},
    {"destroy", "", no_types},
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<VirtualDeviceGlobals*>(data);
  // Only the first seat is bound. Version 1 is asked for throughout, the version that the tables
  // describe.
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
    globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, keyboard_manager_interface.name) == 0)
    globals->keyboards =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &keyboard_manager_interface, 1));
  else if (std::strcmp(interface, pointer_manager_interface.name) == 0)
    globals->pointers =
        static_cast<wl_proxy*>(wl_registry_bind(registry, name, &pointer_manager_interface, 1));
}

// libwayland aborts on a null listener entry, so the event needs a handler even though it does
// nothing.
void on_global_remove(void*, wl_registry*, uint32_t) {}

}  // namespace

// After the name come the version, the number of requests and their table, then the events, of
// which there are none. The count has to equal the table's length.
const wl_interface keyboard_manager_interface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                                 keyboard_manager_requests,         0, nullptr};
const wl_interface keyboard_interface = {"zwp_virtual_keyboard_v1", 1, 4,
                                         keyboard_requests,         0, nullptr};
const wl_interface pointer_manager_interface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                                pointer_manager_requests,          0, nullptr};
const wl_interface pointer_interface = {"zwlr_virtual_pointer_v1", 1, 9,
                                        pointer_requests,          0, nullptr};

VirtualDeviceGlobals bind_virtual_device_globals(wl_display* display) {
  VirtualDeviceGlobals globals;
  // Static because libwayland keeps the pointer, not a copy.
  static const wl_registry_listener listener = {on_global, on_global_remove};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &globals);
  // The compositor announces its globals before it answers the round trip, so on_global has seen
  // them by the return.
  wl_display_roundtrip(display);
  // The registry holds a pointer to the local `globals`, so it goes before the function returns;
  // the objects bound through it live on.
  wl_registry_destroy(registry);
  return globals;
}

wl_proxy* create_virtual_keyboard(const VirtualDeviceGlobals& globals) {
  // Opcode 0 is the manager's create request. The trailing null holds the place of the new
  // object's id, which libwayland fills in. The manager and the seat must not be null.
  return wl_proxy_marshal_flags(globals.keyboards, 0, &keyboard_interface, 1, 0, globals.seat,
                                nullptr);
}

wl_proxy* create_virtual_pointer(const VirtualDeviceGlobals& globals) {
  return wl_proxy_marshal_flags(globals.pointers, 0, &pointer_interface, 1, 0, globals.seat,
                                nullptr);
}

}  // namespace quellon::e2e
