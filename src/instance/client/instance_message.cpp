/*
 * Packs a launch's directory and arguments into one byte string and unpacks it again. Directory /a
 * with arguments x and y travels as /a, NUL, NUL, x, NUL, y.
 */
#include "instance/client/instance_message.h"

#include "common/utf8.h"

namespace quellon::instance {

std::string encode_message(std::string_view cwd, const std::vector<std::string>& args) {
  std::string out = to_utf8_lossy(cwd);
  out.append(2, '\0');
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += '\0';
    out += to_utf8_lossy(args[i]);
  }
  return out;
}

std::optional<InstanceMessage> parse_message(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;

  InstanceMessage message;
  // The first pair ends the directory, so later pairs, which empty arguments produce, stay in the
  // argument part.
  const size_t separator = bytes.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    message.args.emplace_back();
    return message;
  }
  message.cwd = bytes.substr(0, separator);
  std::string_view rest = bytes.substr(separator + 2);
  for (;;) {
    const size_t nul = rest.find('\0');
    message.args.emplace_back(rest.substr(0, nul));
    // The last argument has no NUL after it; an empty rest therefore still yields one empty
    // argument.
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return message;
}

}  // namespace quellon::instance
