/*
 * Follows a download from start() to its notification and on to the click that opens the file. The
 * notification center, the launcher and the show-in-folder callback are replaced by recorders that
 * answer at once, so a test can inspect the results without waiting. A click is imitated by
 * handing a posted notice's extra data back to handle_activation(), which is how Downloads finds
 * the file again.
 */
#include "downloads/downloads.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "downloads/notices.h"

namespace quellon::downloads {
namespace {
namespace fs = std::filesystem;

class RecordingCenter final : public platform::NotificationCenter {
 public:
  std::vector<platform::Notification> posted;
  void post(const platform::Notification& notification, Posted done) override {
    posted.push_back(notification);
    // The number of notices so far serves as the id, so the first one gets 1.
    done(static_cast<uint32_t>(posted.size()));
  }
  // Ignored, because the tests call handle_activation() directly.
  void set_activation_listener(ActivationListener) override {}
};

class RecordingLauncher final : public platform::UrlLauncher {
 public:
  std::vector<std::string> opened;
  void open(const std::string& url, Done done) override {
    opened.push_back(url);
    done(Ok{});
  }
};

class DownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "downloads-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(dir.data()));
    folder_ = dir;
  }
  void TearDown() override { fs::remove_all(folder_); }

  platform::NotificationActivation click(const platform::Notification& notice,
                                         std::string action = "tap") {
    return {std::move(action), std::nullopt, notice.extra};
  }

  fs::path folder_;
  RecordingCenter center_;
  RecordingLauncher launcher_;
  std::vector<fs::path> shown_;
  // Declared last so that the recorders it uses are constructed before it and destroyed after it.
  // The folder comes from a callback because folder_ is still empty at this point; SetUp() fills
  // it later.
  Downloads downloads_{[this]() -> Result<fs::path> { return folder_; }, center_, launcher_,
                       [this](const fs::path& file, platform::UrlLauncher::Done done) {
                         shown_.push_back(file);
                         done(Ok{});
                       }};
};

TEST_F(DownloadsTest, ACompletedDownloadIsAnnouncedAndItsClickOpensThatFile) {
  auto target = downloads_.start("گزارش #1.pdf");
  ASSERT_TRUE(target.ok());
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // complete() runs.
  std::ofstream((*target)->partial_path()) << "bytes";
  (*target)->complete();

  ASSERT_EQ(center_.posted.size(), 1u);
  // This reference points into the vector, so it is good only until another notice is posted.
  const auto& notice = center_.posted[0];
  EXPECT_EQ(notice.body, "گزارش #1.pdf");
  ASSERT_EQ(notice.actions.size(), 1u);

  EXPECT_TRUE(downloads_.handle_activation(click(notice)));
  ASSERT_EQ(launcher_.opened.size(), 1u);
  EXPECT_EQ(launcher_.opened[0], file_url(folder_ / "گزارش #1.pdf"));
  // The space becomes %20 and the # becomes %23; a bare # would start a URL fragment and cut the
  // name short.
  EXPECT_NE(launcher_.opened[0].find("%20%231.pdf"), std::string::npos);

  EXPECT_TRUE(downloads_.handle_activation(click(notice, notice.actions[0].id)));
  EXPECT_EQ(shown_, std::vector<fs::path>{folder_ / "گزارش #1.pdf"});
}

TEST_F(DownloadsTest, OnlyFilesThisRunFinishedAreOpened) {
  // The notice has the right form, but this instance never issued the number 77. The activation is
  // still consumed, with nothing opened, whereas the page link below is answered with false
  // because it is no download notice.
  const auto forged = finished_notice("x", 77);
  EXPECT_TRUE(downloads_.handle_activation(click(forged)));
  platform::NotificationActivation page_link{"tap", std::nullopt,
                                             platform::NotificationData{{"link", "/inbox"}}};
  EXPECT_FALSE(downloads_.handle_activation(page_link));
  EXPECT_TRUE(launcher_.opened.empty());
  EXPECT_TRUE(shown_.empty());
}

TEST_F(DownloadsTest, FailuresAreAnnouncedAndLeaveNothing) {
  auto target = downloads_.start("cut.zip");
  ASSERT_TRUE(target.ok());
  std::ofstream((*target)->partial_path()) << "half";
  (*target)->fail(platform::DownloadError::Network);
  ASSERT_EQ(center_.posted.size(), 1u);
  EXPECT_NE(center_.posted[0].body.find("cut.zip"), std::string::npos);
  // Without extra data, a click on a failure notice has no file to lead to.
  EXPECT_TRUE(center_.posted[0].extra.empty());

  auto cancelled = downloads_.start("quit.zip");
  ASSERT_TRUE(cancelled.ok());
  (*cancelled)->cancel();
  // Cancelling is silent, so the count stays at one, while the failed start below raises it to
  // two.
  EXPECT_EQ(center_.posted.size(), 1u);
  EXPECT_TRUE(fs::is_empty(folder_));

  Downloads nowhere([]() -> Result<fs::path> { return fail("no home"); }, center_, launcher_,
                    [](const fs::path&, platform::UrlLauncher::Done) {});
  EXPECT_FALSE(nowhere.start("a.txt").ok());
  EXPECT_EQ(center_.posted.size(), 2u);
}

}  // namespace
}  // namespace quellon::downloads
