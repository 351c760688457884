#pragma once

#include <cstdint>

namespace quellon::view {

// The web process's memory limit in MiB: half the machine's memory, between 1 GiB and 4 GiB. Past
// it the engine frees caches, and a page that keeps growing beyond it is stopped and loaded again
// rather than pushing the desktop into swap.
uint32_t web_process_memory_limit_mib(uint64_t physical_mib);

inline constexpr double kConservativeThreshold = 0.5;
inline constexpr double kStrictThreshold = 0.75;
inline constexpr double kKillThreshold = 1.0;

}  // namespace quellon::view
