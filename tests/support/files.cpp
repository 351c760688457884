/*
 * Binary mode keeps the bytes as stored; a failed open leaves nothing to read.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace quellon::support {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace quellon::support
