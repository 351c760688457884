// The message a later launch sends to the running instance, on any bytes.
//
// Properties: ill-formed UTF-8 is refused; a message with the directory's NUL pair encodes back
// to exactly the bytes it was read from; one without the pair reads as no directory and one
// empty argument; whatever the sender encodes reads back as what it sent, made well-formed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz_support.h"
#include "instance/client/instance_message.h"

namespace {

using namespace quellon::instance;

// The input cut at every 0x01 byte: the first piece is the directory, the rest the arguments.
InstanceMessage split_at_soh(std::string_view input) {
  InstanceMessage message;
  size_t start = 0;
  for (bool first = true;; first = false) {
    const size_t end = input.find('\x01', start);
    const auto piece = std::string(input.substr(start, end - start));
    if (first)
      message.cwd = piece;
    else
      message.args.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = quellon::fuzz::as_text(data, size);

  const auto parsed = parse_message(input);
  FUZZ_CHECK(parsed.has_value() == quellon::is_valid_utf8(input));
  if (parsed) {
    if (input.find(std::string_view("\0\0", 2)) != std::string_view::npos) {
      FUZZ_CHECK(encode_message(parsed->cwd, parsed->args) == input);
    } else {
      FUZZ_CHECK(parsed->cwd.empty() && parsed->args == std::vector<std::string>{""});
    }
  }

  // The sending side: any directory and arguments, lossily made UTF-8. A NUL inside an argument
  // or a NUL pair inside the directory is where the format cannot tell the parts apart.
  const InstanceMessage sent = split_at_soh(input);
  if (sent.args.empty() || sent.cwd.find(std::string_view("\0\0", 2)) != std::string::npos ||
      sent.cwd.ends_with('\0'))
    return 0;
  for (const auto& arg : sent.args)
    if (arg.find('\0') != std::string::npos) return 0;
  std::vector<std::string> expected_args;
  for (const auto& arg : sent.args) expected_args.push_back(quellon::to_utf8_lossy(arg));
  const auto received = parse_message(encode_message(sent.cwd, sent.args));
  FUZZ_CHECK(received.has_value());
  FUZZ_CHECK(received->cwd == quellon::to_utf8_lossy(sent.cwd));
  FUZZ_CHECK(received->args == expected_args);
  return 0;
}
