// The window-state file's text, read by the real reader.
//
// Properties: a file that reads serialises to a text that reads back to the same records, and
// that text is stable (writing what was read changes nothing more).
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "windowstate/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quellon::windowstate;
  const auto cache = parse_state_file(quellon::fuzz::as_text(data, size));
  if (!cache) return 0;
  const std::string text = serialise_state_file(*cache);
  const auto again = parse_state_file(text);
  FUZZ_CHECK(again.has_value() && *again == *cache);
  FUZZ_CHECK(serialise_state_file(*again) == text);
  return 0;
}
