// Downloads on the real shell: where files land beside the user's own, what hostile names become,
// what a quit or a dropped connection leaves, and what the user is told. The desktop's
// notification server and xdg-open are this test's recorders.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "support/files.h"
#include "support/notification_server.h"

namespace quellon::e2e {
namespace {

using support::NotificationServer;
using support::read_file;

namespace fs = std::filesystem;

std::string stream_body(size_t length) {
  std::string body(length, '\0');
  for (size_t i = 0; i < length; ++i) body[i] = PageServer::stream_byte(i);
  return body;
}

std::string attachment(const std::string& name) {
  return "attachment; filename=\"" + name + "\"";
}

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    use_download_folder(shell);
    install_recording_opener(shell);
    ASSERT_TRUE(desktop.owns_name());
    ASSERT_TRUE(start_until_shown(shell, server, window));
  }

  fs::path folder() const { return shell.root() / "Downloads"; }

  // The names in the download folder, hidden ones included.
  std::set<std::string> names() const {
    std::set<std::string> found;
    if (fs::exists(folder()))
      for (const auto& entry : fs::directory_iterator(folder()))
        found.insert(entry.path().filename().string());
    return found;
  }

  // Follows a link as a user's click would. The click comes after the driver has reported, so
  // that the navigation it starts cancels none of the driver's requests.
  void follow(const std::string& href) {
    server.eval("setTimeout(() => { const a = document.createElement('a'); a.href = " +
                Json(href).dump() + "; document.body.append(a); a.click(); a.remove(); }, 100);");
  }

  // `file` holds `bytes` and no download is under way.
  bool wait_for_whole(const std::string& file, const std::string& bytes) {
    return wait_until(
        [&] {
          for (const auto& n : names())
            if (n.starts_with(".quellon-download-")) return false;
          return read_file(folder() / file) == bytes;
        },
        30s);
  }

  bool wait_for_names(const std::set<std::string>& expected) {
    return wait_until([&] { return names() == expected; }, 30s);
  }

  NotificationServer desktop;
  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(Downloads, EachLandsWholeUnderAFreeSafeNameAndTheUsersFileStays) {
  fs::create_directories(folder());
  std::ofstream(folder() / "report.xlsx") << "the user's own report";
  const std::string body = stream_body(300 * 1024);

  server.serve_stream("report", body.size(), {{"Content-Disposition", attachment("report.xlsx")}});
  follow("/files/report");
  ASSERT_TRUE(wait_for_names({"report.xlsx", "report (1).xlsx"})) << shell.output();
  follow("/files/report");
  ASSERT_TRUE(wait_for_names({"report.xlsx", "report (1).xlsx", "report (2).xlsx"}))
      << shell.output();
  EXPECT_EQ(read_file(folder() / "report.xlsx"), "the user's own report");
  EXPECT_EQ(read_file(folder() / "report (1).xlsx"), body);
  EXPECT_EQ(read_file(folder() / "report (2).xlsx"), body);

  // A type the engine cannot show, without a disposition: downloaded, not ignored.
  server.serve_stream("archive.zip", body.size(), {{"Content-Type", "application/zip"}});
  follow("/files/archive.zip");
  // The name is claimed by an empty file at once; the bytes move in when the download is whole.
  EXPECT_TRUE(wait_for_whole("archive.zip", body))
      << read_file(folder() / "archive.zip").size() << " bytes";

  // An export the page makes itself.
  server.eval(R"(
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['name,total\nQ1,12\n'], {type: 'text/csv'}));
    a.download = 'export.csv';
    setTimeout(() => { document.body.append(a); a.click(); a.remove(); }, 100);)");
  EXPECT_TRUE(wait_for_whole("export.csv", "name,total\nQ1,12\n"))
      << read_file(folder() / "export.csv");

  // Hostile names: each one file inside the folder, under a name of its own.
  const std::map<std::string, std::string> hostile = {
      {"dots", attachment("../../.bashrc")},
      {"slash", attachment("a/b")},
      {"rtl", "attachment; filename*=UTF-8''invoice%E2%80%AEfdp.exe"},
      {"long", attachment(std::string(300, 'n') + ".txt")},
      {"empty", "attachment; filename=\"\""},
  };
  for (const auto& [name, disposition] : hostile) {
    const std::set<std::string> before = names();
    server.serve_stream(name, 1000, {{"Content-Disposition", disposition}});
    follow("/files/" + name);
    std::string added;
    ASSERT_TRUE(wait_until(
        [&] {
          const std::set<std::string> now = names();
          if (now.size() != before.size() + 1) return false;
          for (const auto& n : now)
            if (!before.count(n)) added = n;
          return !added.starts_with(".quellon-download-");
        },
        30s))
        << name << shell.output();
    EXPECT_FALSE(added.starts_with(".")) << name << ": " << added;
    EXPECT_EQ(added.find('/'), std::string::npos) << added;
    EXPECT_EQ(added.find("\u202E"), std::string::npos) << added;
    EXPECT_LE(added.size(), 255u) << added;
    EXPECT_EQ(read_file(folder() / added), stream_body(1000)) << added;
  }
  EXPECT_FALSE(fs::exists(shell.root() / ".bashrc"));
  for (const auto& entry : fs::recursive_directory_iterator(shell.root()))
    EXPECT_NE(entry.path().filename(), ".bashrc") << entry.path();

  // Every completion was announced by name; the click opens exactly that file.
  std::optional<NotificationServer::Notify> archive;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& call : desktop.calls())
      if (call.body == "archive.zip") archive = call;
    return archive.has_value();
  }));
  EXPECT_EQ(archive->actions.size(), 4u);  // the click and "show in folder"
  desktop.action_invoked(archive->id, "default");
  ASSERT_TRUE(wait_until([&] { return !opened(shell).empty(); })) << shell.output();
  EXPECT_EQ(opened(shell), "1:file://" + (folder() / "archive.zip").string() + "\n");
}

TEST_F(Downloads, AQuitDuringADownloadLeavesNothing) {
  server.serve_stream("slow.bin", 64 << 20, {{"Content-Disposition", attachment("slow.bin")}},
                      100ms);
  follow("/files/slow.bin");
  ASSERT_TRUE(wait_until([&] {
    for (const auto& n : names())
      if (n.starts_with(".quellon-download-") && !fs::is_empty(folder() / n)) return true;
    return false;
  })) << shell.output();
  ASSERT_EQ(kill(shell.pid(), SIGTERM), 0);
  ASSERT_EQ(shell.wait_exit(20s), 0);
  EXPECT_EQ(names(), std::set<std::string>{});
}

TEST_F(Downloads, ADroppedConnectionIsAFailureTheUserHearsOfAndLeavesNothing) {
  server.serve_stream("cut.bin", 4 << 20, {{"Content-Disposition", attachment("cut.bin")}}, 0ms,
                      1 << 20);
  follow("/files/cut.bin");
  std::optional<NotificationServer::Notify> failure;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& call : desktop.calls())
      if (call.body.starts_with("cut.bin\n")) failure = call;
    return failure.has_value();
  })) << shell.output();
  EXPECT_EQ(failure->summary, "دانلود ناموفق بود");
  EXPECT_TRUE(wait_for_names({}));
  EXPECT_TRUE(shell.running());
}

}  // namespace
}  // namespace quellon::e2e
