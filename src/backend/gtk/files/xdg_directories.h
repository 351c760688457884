#pragma once

#include <string>

#include "platform/directories.h"

namespace quellon::backend {

// $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_CACHE_HOME (or their defaults under $HOME), each
// joined with the application identifier.
class XdgDirectories final : public platform::Directories {
 public:
  explicit XdgDirectories(std::string identifier) : identifier_(std::move(identifier)) {}
  Result<std::filesystem::path> data_dir() const override;
  Result<std::filesystem::path> config_dir() const override;
  Result<std::filesystem::path> cache_dir() const override;

 private:
  Result<std::filesystem::path> resolve(const char* variable, const char* fallback) const;
  std::string identifier_;
};

}  // namespace quellon::backend
