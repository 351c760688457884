#pragma once

#include <filesystem>

#include "common/result.h"

namespace quellon::platform {

// Per-user places of the application, named by its identifier.
class Directories {
 public:
  virtual ~Directories() = default;
  virtual Result<std::filesystem::path> data_dir() const = 0;    // $XDG_DATA_HOME/<id>
  virtual Result<std::filesystem::path> config_dir() const = 0;  // $XDG_CONFIG_HOME/<id>
  virtual Result<std::filesystem::path> cache_dir() const = 0;   // $XDG_CACHE_HOME/<id>
};

}  // namespace quellon::platform
