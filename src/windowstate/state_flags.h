#pragma once

#include <cstdint>

namespace quellon::windowstate {

// Which parts of a window's state are saved and restored. The shell uses All everywhere.
enum class StateFlags : uint32_t {
  Size = 1,
  Position = 2,
  Maximized = 4,
  Visible = 8,
  Decorations = 16,
  Fullscreen = 32,
  All = 63,
};

constexpr uint32_t bits(StateFlags flags) {
  return static_cast<uint32_t>(flags);
}

constexpr StateFlags operator|(StateFlags a, StateFlags b) {
  return static_cast<StateFlags>(bits(a) | bits(b));
}

// True when `flags` holds at least one of the bits of `wanted`.
constexpr bool has_any(StateFlags flags, StateFlags wanted) {
  return (bits(flags) & bits(wanted)) != 0;
}

}  // namespace quellon::windowstate
