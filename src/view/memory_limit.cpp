/*
 * Derives the web process's memory limit from the machine's physical memory.
 */
#include "view/memory_limit.h"

#include <algorithm>

namespace quellon::view {

uint32_t web_process_memory_limit_mib(uint64_t physical_mib) {
  constexpr uint64_t kLeast = 1024;
  constexpr uint64_t kMost = 4096;
  // Clamped in 64 bits before the narrowing cast: 6144 gives 3072, 1024 stays 1024.
  return static_cast<uint32_t>(std::clamp<uint64_t>(physical_mib / 2, kLeast, kMost));
}

}  // namespace quellon::view
