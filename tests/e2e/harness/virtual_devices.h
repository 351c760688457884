#pragma once

// The virtual-input protocols that the e2e programs speak to a Wayland compositor (the
// virtual-keyboard protocol and the wlroots virtual-pointer protocol, both version 1), and the
// binding of the globals they need.
#include <wayland-client.h>

#include <cstdint>

namespace quellon::e2e {

extern const wl_interface keyboard_manager_interface;
extern const wl_interface keyboard_interface;
extern const wl_interface pointer_manager_interface;
extern const wl_interface pointer_interface;

// Opcodes, the requests' places in the protocols.
enum KeyboardRequest : uint32_t { kSetKeymap = 0 };
enum PointerRequest : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };

// The seat and the managers the compositor offers, after one round trip; a manager it does not
// offer stays null.
struct VirtualDeviceGlobals {
  wl_seat* seat = nullptr;
  wl_proxy* keyboards = nullptr;
  wl_proxy* pointers = nullptr;
};
VirtualDeviceGlobals bind_virtual_device_globals(wl_display* display);

// A new device of the seat, made by its manager.
wl_proxy* create_virtual_keyboard(const VirtualDeviceGlobals& globals);
wl_proxy* create_virtual_pointer(const VirtualDeviceGlobals& globals);

}  // namespace quellon::e2e
