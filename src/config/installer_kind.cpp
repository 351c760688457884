#include "config/installer_kind.h"

#include "config/build_options.h"

namespace quellon::config {
namespace {

// Kept in the executable even though nothing names it but the reader below.
[[gnu::used, gnu::section(".quellon_installer_kind")]] const char kRecorded[kInstallerKindSize] =
    QUELLON_BUNDLE_TYPE;

}  // namespace

std::string recorded_installer_kind() {
  // Read through a volatile pointer: the bytes change after linking, so the build's default must
  // not be folded into the callers.
  const volatile char* bytes = kRecorded;
  std::string kind;
  for (std::size_t i = 0; i < kInstallerKindSize && bytes[i] != '\0'; ++i) kind += bytes[i];
  return kind;
}

}  // namespace quellon::config
