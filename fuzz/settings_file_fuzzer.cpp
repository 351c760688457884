// The background settings file: any bytes as "desktop-settings.json" in a private data
// directory, read by the real store, then the flag written over it.
//
// Properties: reading changes nothing on disk (the file keeps its bytes, nothing is added); a
// flag read from anything but a boolean "backgroundEnabled" is on; writing replaces the flawed
// file whole with the one-key file, which reads back as written.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "background/settings_store.h"
#include "common/atomic_file.h"
#include "common/json.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using namespace quellon;

size_t entries_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  fuzz::ScratchDir scratch("quellon-fuzz-settings");
  const fs::path file = scratch.path() / background::kSettingsFileName;
  std::ofstream(file, std::ios::binary).write(input.data(), static_cast<std::streamsize>(size));
  const background::SettingsStore store([&]() -> Result<fs::path> { return scratch.path(); });

  const bool enabled = store.read_background_enabled();
  const auto after_read = read_file(file);
  FUZZ_CHECK(after_read.ok() && *after_read == input);
  FUZZ_CHECK(entries_in(scratch.path()) == 1);

  const Json parsed = Json::parse(input, nullptr, /*allow_exceptions=*/false);
  const bool flag_is_boolean = parsed.is_object() && parsed.contains("backgroundEnabled") &&
                               parsed["backgroundEnabled"].is_boolean();
  if (!flag_is_boolean) FUZZ_CHECK(enabled);

  const auto written = store.write_background_enabled(!enabled);
  FUZZ_CHECK(written.ok() && *written == !enabled);
  FUZZ_CHECK(store.read_background_enabled() == !enabled);
  const auto after_write = read_file(file);
  FUZZ_CHECK(after_write.ok() &&
             Json::parse(*after_write) == Json({{"backgroundEnabled", !enabled}}));
  FUZZ_CHECK(entries_in(scratch.path()) == 1);
  return 0;
}
