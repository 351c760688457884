/*
 * Exercises reading and writing the background flag against real files in a temporary directory
 * that each test gets for itself. A test first puts bytes or a directory layout in place, then
 * calls the store, which learns its directory through a callback. Reading has no error result: a
 * missing file, broken JSON or a flag of another type reads as true. Writing replaces the whole
 * file and reports failure through its result.
 */
#include "background/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/atomic_file.h"

namespace quellon::background {
namespace {

namespace fs = std::filesystem;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
    // Only the path is set here, not the directory, so a test starts without it unless put() or
    // the store creates it.
    dir = root / "data" / "com.quellon.officedesktop";
  }
  void TearDown() override { fs::remove_all(root); }

  void put(const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / kSettingsFileName, std::ios::binary) << text;
  }
  std::string contents() { return read_file(dir / kSettingsFileName).value(); }

  fs::path root, dir;
  // The callback reads dir at the time of the call, because dir is still empty while the fixture's
  // members are built and gets its value in SetUp.
  SettingsStore store{[this]() -> Result<fs::path> { return dir; }};
};

TEST_F(SettingsStoreTest, MissingFileReadsTrueAndCreatesOnlyTheDirectory) {
  EXPECT_TRUE(store.read_background_enabled());
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(fs::exists(dir / kSettingsFileName));
}

TEST_F(SettingsStoreTest, ReadsTheFlagOnlyWhenItIsABooleanMember) {
  // With a duplicate key the last one counts, so true followed by false reads false. Cut-off text
  // and an invalid UTF-8 byte give true although a false flag stands earlier in them.
  const std::pair<std::string, bool> cases[] = {
      {R"({"backgroundEnabled": false})", false},
      {R"({"backgroundEnabled": true})", true},
      {R"({"other": 1, "backgroundEnabled": false})", false},
      {R"({"backgroundEnabled": true, "backgroundEnabled": false})", false},
      {"false", true},
      {R"({"backgroundEnabled": "false"})", true},
      {R"({"backgroundEnabled": 0})", true},
      {R"({"enabled": false})", true},
      {"{\"backgroundEnabled\": false", true},
      {"{\"backgroundEnabled\": false, \"x\": \"\xff\"}", true},
      {"", true},
      // Found by fuzzing: a deeply nested member before others exhausted the stack.
      {R"({"x": )" + std::string(200000, '[') + std::string(200000, ']') +
           R"(, "a": 1, "backgroundEnabled": false})",
       true},
  };
  for (const auto& [text, expected] : cases) {
    put(text);
    // The cut at 80 characters keeps the 400,000-bracket case out of a failure message.
    EXPECT_EQ(store.read_background_enabled(), expected) << text.substr(0, 80);
  }
}

TEST_F(SettingsStoreTest, WritesExactlyThreeLinesAndDropsOtherKeys) {
  put(R"({"backgroundEnabled": true, "theme": "dark"})");
  auto written = store.write_background_enabled(false);
  ASSERT_TRUE(written.ok());
  EXPECT_FALSE(*written);
  EXPECT_EQ(contents(), "{\n  \"backgroundEnabled\": false\n}");
  EXPECT_FALSE(store.read_background_enabled());
  ASSERT_TRUE(store.write_background_enabled(true).ok());
  EXPECT_EQ(contents(), "{\n  \"backgroundEnabled\": true\n}");
}

TEST_F(SettingsStoreTest, RegularFileInPlaceOfTheDirectory) {
  // Creating the parent alone leaves the name of dir free for a regular file.
  fs::create_directories(dir.parent_path());
  std::ofstream(dir) << "not a directory";
  auto written = store.write_background_enabled(false);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().kind(), contract::CommandError::Kind::SettingsSave);
  // rfind with position 0 matches at the start only, so this is a prefix test; the cause is
  // checked separately through detail().
  EXPECT_EQ(written.error().message().rfind("ذخیره تنظیمات ممکن نشد: ", 0), 0u);
  EXPECT_GT(written.error().detail().size(), 0u);
  EXPECT_TRUE(store.read_background_enabled());
}

}  // namespace
}  // namespace quellon::background
