#pragma once

#include <string>
#include <string_view>

namespace quellon::update {

// What the update endpoint is told about this build and how manifest entries are keyed.
struct Machine {
  std::string target;          // operating system: "linux"
  std::string arch;            // "x86_64", "aarch64", "x86" or "arm"
  std::string installer_kind;  // "app", "deb", "rpm", "appimage", ...
};

// The processor this executable was compiled for.
std::string_view compiled_arch();

// This build's machine; an empty installer kind (none recorded) means "app".
Machine this_machine(std::string_view recorded_installer_kind);

}  // namespace quellon::update
