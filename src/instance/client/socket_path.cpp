#include "instance/client/socket_path.h"

namespace quellon::instance {

std::string socket_path(std::string_view identifier, std::string_view runtime_dir) {
  // A per-user runtime directory keeps other users away from the socket; relative values are
  // invalid under the base-directory rules and fall back like an unset variable.
  std::string path = runtime_dir.starts_with('/') ? std::string(runtime_dir) : "/tmp";
  if (!path.ends_with('/')) path += '/';
  for (char c : identifier) path += (c == '.' || c == '-') ? '_' : c;
  path += "_si.sock";
  return path;
}

}  // namespace quellon::instance
