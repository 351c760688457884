#include "lib/close_rule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "fake_app.h"

namespace quellon::lib {
namespace {

namespace fs = std::filesystem;

// Background mode on hides into a tray that a host shows, and minimises where no host would show
// it; off lets the window close.
TEST(CloseRule, HidesIntoAShownTrayMinimisesWithoutOneAndClosesWithBackgroundOff) {
  const fs::path dir = fs::temp_directory_path() / ("close-rule-" + std::to_string(::getpid()));
  background::SettingsStore settings{[&]() -> Result<fs::path> { return dir; }};
  struct Case {
    bool background;
    bool tray_shown;
    bool vetoed;
    std::vector<std::string> changes;
  } cases[] = {
      {true, true, true, {"hide"}},
      {true, false, true, {"minimize"}},
      {false, true, false, {}},
      {false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.background ? "background" : "no background") +
                 (c.tray_shown ? ", tray shown" : ", no tray host"));
    ASSERT_TRUE(settings.write_background_enabled(c.background).ok());
    fakes::FakeApp app;
    EXPECT_EQ(apply_close_rule("main", app, settings, c.tray_shown), c.vetoed);
    EXPECT_EQ(app.main->changes(), c.changes);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quellon::lib
