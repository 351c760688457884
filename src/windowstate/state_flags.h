#pragma once

#include <cstdint>

namespace quellon::windowstate {

// Which parts of a window's state are saved and restored. The shell uses ALL everywhere.
enum class StateFlags : uint32_t {
  SIZE = 1,
  POSITION = 2,
  MAXIMIZED = 4,
  VISIBLE = 8,
  DECORATIONS = 16,
  FULLSCREEN = 32,
  ALL = 63,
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
