/*
 * Exercises the life of one download on a real temporary directory. reserve() claims a final name
 * and gives a separate partial path, the caller writes its bytes there, and commit() moves them to
 * the final name, while discard() or destruction gives the claim up. The tests compare the whole
 * directory tree afterwards, so stray partial files or claims show up as failures.
 */
#include "downloads/download_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quellon::downloads {
namespace {
namespace fs = std::filesystem;

class DownloadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the string's own buffer, so dir holds the real path
    // afterwards. The Downloads folder is deliberately not created here: reserve() has to make it.
    std::string dir = (fs::temp_directory_path() / "download-file-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    root_ = dir;
    folder_ = root_ / "Downloads";
  }
  void TearDown() override { fs::remove_all(root_); }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const fs::path& path) {
    // A missing file reads as an empty string, so comparing with non-empty text also proves that
    // the file exists.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Every entry under the root, hidden ones included, relative to it.
  std::set<std::string> tree() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      names.insert(fs::relative(entry.path(), root_).string());
    return names;
  }

  fs::path root_, folder_;
};

TEST_F(DownloadFileTest, TwoDownloadsBesideTheUsersFileTakeFreeNamesAndLeaveItAlone) {
  fs::create_directories(folder_);
  write(folder_ / "report.xlsx", "the user's own");

  // Both names are taken at reservation, before any bytes exist: the user's file holds the plain
  // name, the first claim takes (1) and the second has to move on to (2).
  auto first = DownloadFile::reserve(folder_, "report.xlsx");
  auto second = DownloadFile::reserve(folder_, "report.xlsx");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first->path(), folder_ / "report (1).xlsx");
  EXPECT_EQ(second->path(), folder_ / "report (2).xlsx");
  EXPECT_NE(first->partial_path().parent_path(), folder_);

  write(first->partial_path(), "first export");
  write(second->partial_path(), "second export");
  // Committing in reverse order shows that the names depend on the order of reservation and not on
  // which download finishes first.
  ASSERT_TRUE(second->commit().ok());
  ASSERT_TRUE(first->commit().ok());

  EXPECT_EQ(read(folder_ / "report.xlsx"), "the user's own");
  EXPECT_EQ(read(folder_ / "report (1).xlsx"), "first export");
  EXPECT_EQ(read(folder_ / "report (2).xlsx"), "second export");
  EXPECT_EQ(tree(),
            (std::set<std::string>{"Downloads", "Downloads/report.xlsx",
                                   "Downloads/report (1).xlsx", "Downloads/report (2).xlsx"}));
}

TEST_F(DownloadFileTest, AnUnfinishedDownloadLeavesNothing) {
  {
    auto discarded = DownloadFile::reserve(folder_, "a.zip");
    ASSERT_TRUE(discarded.ok());
    write(discarded->partial_path(), "half");
    discarded->discard();
    // This one gets no discard() call, so the end of the block, through the destructor, has to
    // remove its claim and its partial file.
    auto dropped = DownloadFile::reserve(folder_, "b.zip");  // the shell ends: destroyed
    ASSERT_TRUE(dropped.ok());
    write(dropped->partial_path(), "half");
  }
  EXPECT_EQ(tree(), std::set<std::string>{"Downloads"});
}

TEST_F(DownloadFileTest, HostileNamesStayInsideTheFolder) {
  for (const char* name : {"../../.bashrc", "a/b", "/etc/passwd", ".."}) {
    auto file = DownloadFile::reserve(folder_, name);
    ASSERT_TRUE(file.ok()) << name;
    EXPECT_EQ(file->path().parent_path(), folder_) << name;
    write(file->partial_path(), "x");
    ASSERT_TRUE(file->commit().ok()) << name;
  }
  for (const auto& entry : tree())
    EXPECT_TRUE(entry == "Downloads" || entry.starts_with("Downloads/")) << entry;
  // Four committed files and the folder itself make five entries, so no two names collided and
  // nothing else was left behind.
  EXPECT_EQ(tree().size(), 5u);
}

TEST_F(DownloadFileTest, AClaimTakenOverMeanwhileIsNeitherReplacedNorRemoved) {
  auto file = DownloadFile::reserve(folder_, "data.csv");
  ASSERT_TRUE(file.ok());
  // Removing the claimed file and writing another in its place imitates a user who saves under
  // that name during the download. commit() must notice that the claim is no longer its own and
  // take the next free name, so path() is final only after the commit.
  fs::remove(file->path());
  write(folder_ / "data.csv", "saved by the user meanwhile");
  write(file->partial_path(), "download");

  ASSERT_TRUE(file->commit().ok());
  EXPECT_EQ(file->path(), folder_ / "data (1).csv");
  EXPECT_EQ(read(folder_ / "data.csv"), "saved by the user meanwhile");
  EXPECT_EQ(read(folder_ / "data (1).csv"), "download");

  auto other = DownloadFile::reserve(folder_, "notes.txt");
  ASSERT_TRUE(other.ok());
  fs::remove(other->path());
  write(folder_ / "notes.txt", "the user's");
  // discard() has the same duty: it may remove its own claim, but not a file that has replaced it.
  other->discard();
  EXPECT_EQ(read(folder_ / "notes.txt"), "the user's");
}

TEST_F(DownloadFileTest, ACommitWithoutBytesFailsAndAnUnwritableFolderIsAnError) {
  auto empty = DownloadFile::reserve(folder_, "none.bin");
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->commit().ok());

  write(root_ / "file", "not a folder");
  // The parent is a regular file, so no folder can be created there and reserve() has to report
  // the error.
  EXPECT_FALSE(DownloadFile::reserve(root_ / "file", "x.txt").ok());
}

}  // namespace
}  // namespace quellon::downloads
