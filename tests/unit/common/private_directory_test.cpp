/*
 * Checks that directories and files end up open to their owner alone, whether they are newly made
 * or were there before with wider modes. Each test works below its own temporary root under a
 * fixed umask, and reads the resulting modes back from the file system. Links must be left alone,
 * and file contents must survive the tightening.
 */
#include "common/private_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace quellon {
namespace {

namespace fs = std::filesystem;

class PrivateDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string of its own.
    std::string name = (fs::temp_directory_path() / "quellon-private-XXXXXX").native();
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    root = name;
    // With 022 a plainly made directory would get 755, so a mode of 700 must come from the code
    // under test. The old mask is kept because it belongs to the whole process.
    previous_umask = umask(022);
  }
  void TearDown() override {
    umask(previous_umask);
    fs::remove_all(root);
  }

  static void write(const fs::path& path, const std::string& text, mode_t mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    // Sets the exact mode, which the umask would have narrowed at creation.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  // `dir` and every entry below it, links not followed: path -> octal mode.
  std::map<std::string, std::string> modes(const fs::path& dir) const {
    std::map<std::string, std::string> result;
    const auto add = [&](const fs::path& path) {
      struct stat st {};
      // lstat reads a link's own mode, not that of its target.
      lstat(path.c_str(), &st);
      std::ostringstream mode;
      // The mask drops the file type and keeps the permission and special bits.
      mode << std::oct << (st.st_mode & 07777);
      // Paths relative to root keep the random directory name out of the expected values.
      result[path.lexically_relative(root).native()] = mode.str();
    };
    add(dir);
    // symlink_status keeps a link to a directory from being entered as one.
    if (fs::is_directory(fs::symlink_status(dir)))
      for (const auto& entry : fs::recursive_directory_iterator(dir)) add(entry.path());
    return result;
  }

  fs::path root;
  mode_t previous_umask = 0;
};

// Made fresh under an ordinary umask, and tightened where a tree of an older version is readable
// by others; links are left alone and what they point to keeps its mode.
TEST_F(PrivateDirectory, DirectoriesAndFilesBecomeTheOwnersAlone) {
  const fs::path fresh = root / "share" / "app";
  ASSERT_TRUE(make_private_directory(fresh).ok());
  EXPECT_EQ(modes(fresh), (std::map<std::string, std::string>{{"share/app", "700"}}));

  const fs::path old = root / "old";
  const fs::path outside = root / "outside.txt";
  // Group and other lose their bits while the owner's stay as they were: 0644 and 0664 become 600,
  // 0444 becomes 400 and 0755 becomes 700.
  write(old / "cookies.sqlite", "db", 0644);
  write(old / "cookies.sqlite-wal", "wal", 0664);
  write(old / "cache" / "entry", "doc", 0444);
  write(old / "cache" / "tool", "run", 0755);
  write(outside, "other", 0644);
  fs::permissions(old / "cache", fs::perms(0775));
  // The link shows its own mode, 777, in the result; the target's 644, checked at the end, proves
  // that it was not followed.
  fs::create_symlink(outside, old / "link");
  ASSERT_TRUE(make_private_directory(old).ok());
  EXPECT_EQ(modes(old), (std::map<std::string, std::string>{{"old", "700"},
                                                            {"old/cache", "700"},
                                                            {"old/cache/entry", "400"},
                                                            {"old/cache/tool", "700"},
                                                            {"old/cookies.sqlite", "600"},
                                                            {"old/cookies.sqlite-wal", "600"},
                                                            {"old/link", "777"}}));
  EXPECT_EQ(modes(outside).at("outside.txt"), "644");
}

TEST_F(PrivateDirectory, FileIsCreatedPrivateOrTightenedWithItsBytesKept) {
  const fs::path made = root / "new.sqlite";
  ASSERT_TRUE(make_private_file(made).ok());
  EXPECT_EQ(modes(made).at("new.sqlite"), "600");
  // A missing file is created empty.
  EXPECT_EQ(fs::file_size(made), 0u);

  const fs::path kept = root / "kept.sqlite";
  write(kept, "rows", 0644);
  ASSERT_TRUE(make_private_file(kept).ok());
  EXPECT_EQ(modes(kept).at("kept.sqlite"), "600");
  // The four bytes of "rows" are still there, so an existing file is not truncated.
  EXPECT_EQ(fs::file_size(kept), 4u);

  // A missing parent directory is not created; the error names the path and gives the system's
  // reason.
  const auto missing_folder = make_private_file(root / "missing" / "file");
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error(),
            (root / "missing" / "file").native() + ": No such file or directory");
}

}  // namespace
}  // namespace quellon
