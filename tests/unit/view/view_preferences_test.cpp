/*
 * Checks that view preferences survive a round trip through their JSON file, and that a missing or
 * damaged file reads as the defaults, zoom 1.0 and safe graphics off. The fixture gives each test
 * its own path under the temporary directory; the directory does not exist until put or
 * write_view_preferences creates it, and it is removed afterwards.
 */
#include "view/view_preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/atomic_file.h"

namespace quellon::view {
namespace {

class ViewPreferencesFile : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("view-prefs-" + std::to_string(getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void put(const std::string& text) {
    std::filesystem::create_directories(dir_);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test reads it.
    std::ofstream(file()) << text;
  }
  std::filesystem::path file() const { return dir_ / kViewPreferencesFileName; }
  std::filesystem::path dir_;
};

TEST_F(ViewPreferencesFile, WritesAndReadsBothFieldsCreatingTheDirectory) {
  ASSERT_TRUE(write_view_preferences(file(), {1.25, true}).ok());
  auto read = read_view_preferences(file());
  EXPECT_DOUBLE_EQ(read.zoom_level, 1.25);
  EXPECT_TRUE(read.safe_graphics);
  auto text = read_file(file());
  ASSERT_TRUE(text.ok());
  // The text is checked as well, because a key misspelled alike in writer and reader would still
  // pass the round trip.
  EXPECT_NE(text->find("\"safeGraphics\": true"), std::string::npos) << *text;
  EXPECT_NE(text->find("\"zoomLevel\": 1.25"), std::string::npos) << *text;
}

// Each field falls back on its own: a bad zoom does not lose the graphics choice.
TEST_F(ViewPreferencesFile, FallsBackFieldByField) {
  struct Case {
    const char* text;
    double zoom;
    bool safe;
  };
  // A zoom of 0 gives the default 1.0 here, although sane_zoom(0.0) on its own gives 0.5.
  for (const Case& c : {
           Case{R"({"zoomLevel": "big", "safeGraphics": true})", 1.0, true},
           Case{R"({"zoomLevel": 1.5, "safeGraphics": "yes"})", 1.5, false},
           Case{R"({"zoomLevel": -2, "safeGraphics": true})", 1.0, true},
           Case{R"({"zoomLevel": 0})", 1.0, false},
           Case{R"([true])", 1.0, false},
           Case{R"({"safeGraphics": tr)", 1.0, false},
       }) {
    put(c.text);
    auto read = read_view_preferences(file());
    EXPECT_DOUBLE_EQ(read.zoom_level, c.zoom) << c.text;
    EXPECT_EQ(read.safe_graphics, c.safe) << c.text;
  }
  std::filesystem::remove(file());
  auto missing = read_view_preferences(file());
  EXPECT_DOUBLE_EQ(missing.zoom_level, 1.0);
  EXPECT_FALSE(missing.safe_graphics);
}

TEST_F(ViewPreferencesFile, AWriteThatCannotHappenIsAnError) {
  put("");
  // The file's directory is a file here.
  auto written = write_view_preferences(file() / "inner.json", {});
  EXPECT_FALSE(written.ok());
}

}  // namespace
}  // namespace quellon::view
