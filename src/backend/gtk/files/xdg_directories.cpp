/*
 * Each getter passes its variable and a home-relative fallback to one resolver, which reads the
 * environment on every call and neither creates the directory nor checks that it exists.
 */
#include "backend/gtk/files/xdg_directories.h"

#include <cstdlib>

namespace quellon::backend {

Result<std::filesystem::path> XdgDirectories::resolve(const char* variable,
                                                      const char* fallback) const {
  // Relative values are invalid by the base-directory rules and are ignored.
  const char* value = std::getenv(variable);
  // An empty value fails this test too and falls through to HOME. With XDG_CACHE_HOME=/tmp/c and
  // identifier "app", the result is /tmp/c/app.
  if (value && value[0] == '/') return std::filesystem::path(value) / identifier_;
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return fail("no home directory");
  return std::filesystem::path(home) / fallback / identifier_;
}

Result<std::filesystem::path> XdgDirectories::data_dir() const {
  return resolve("XDG_DATA_HOME", ".local/share");
}

Result<std::filesystem::path> XdgDirectories::config_dir() const {
  return resolve("XDG_CONFIG_HOME", ".config");
}

Result<std::filesystem::path> XdgDirectories::cache_dir() const {
  return resolve("XDG_CACHE_HOME", ".cache");
}

}  // namespace quellon::backend
