/*
 * Describes the running build for update lookups. The architecture is fixed at compile time, so a
 * 32-bit x86 build reports "x86" even on a 64-bit system.
 */
#include "update/client/machine.h"

namespace quellon::update {

std::string_view compiled_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
#error "no update channel is published for this processor"
#endif
}

Machine this_machine(std::string_view recorded_installer_kind) {
  return {
      .target = "linux",
      .arch = std::string(compiled_arch()),
      .installer_kind =
          recorded_installer_kind.empty() ? "app" : std::string(recorded_installer_kind),
  };
}

}  // namespace quellon::update
