// What a user's machine sees of a release: this build installed with `cmake --install`, the next
// version published the way a publisher does it (update archive from the packaging script,
// signature and manifest from quellon-release with this build's test key) on the local HTTPS
// update server, and the installed shell updating itself through its page and starting again as
// the new version.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/publisher.h"
#include "harness/shell_process.h"
#include "harness/update_server.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

#ifdef QUELLON_TEST_SERVER_CERT

constexpr const char* kExecutable = "quellon-office-desktop";

TEST(PublishedUpdate, InstalledShellReplacesItselfWithTheNextBuild) {
  const std::string current = QUELLON_SHELL_VERSION;
  const std::string next = QUELLON_NEXT_SHELL_VERSION;
  TempDir root;
  const fs::path prefix = root.path() / "prefix";
  const fs::path app = prefix / QUELLON_APP_DESTINATION;

  ASSERT_NO_FATAL_FAILURE(install_this_build(prefix));
  UpdateServer updates;
  PublishedBuild published;
  ASSERT_NO_FATAL_FAILURE(
      publish_next_build(updates, root.path() / "release", "app", "Next build", &published));

  PageServer server;
  // The installer's working directories go to the shell's temporary directory, on the same file
  // system as the installation.
  fs::create_directories(root.path() / "tmp");
  ShellProcess shell({.env = {{"TMPDIR", (root.path() / "tmp").native()}},
                      .binary = (app / kExecutable).native(),
                      .root = root.path() / "home"});
  shell.start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell.output();
  const pid_t pid = shell.pid();

  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"),
            current);
  const Json offer = server.eval("return await QuellonDesktop.invoke('check-for-update');");
  EXPECT_EQ(offer.value("currentVersion", ""), current) << offer.dump();
  EXPECT_EQ(offer.value("version", ""), next) << offer.dump();
  EXPECT_EQ(offer.value("notes", ""), "Next build") << offer.dump();
  EXPECT_EQ(updates.user_agent(kUpdateManifestPath), "quellon-office-updater/" + current);

  server.eval(R"(
    // Reports may overtake each other; each one carries every event so far, in page order.
    const progress = [];
    await QuellonDesktop.listen('desktop-update-progress', (e) => {
      progress.push(e.payload);
      report({progress});
    });
    QuellonDesktop.invoke('install-update', {expectedVersion: ')" +
              next + R"('})
      .then((v) => report({installAnswer: v}), (e) => report({installAnswer: e}));)");

  // The same process runs the installed location's new executable and loads the page again.
  ASSERT_TRUE(server.wait_for_pages(2, 120s)) << shell.output();
  ASSERT_TRUE(shell.running()) << shell.output();
  EXPECT_EQ(shell.pid(), pid);
  // Started again through the new launcher, which became the new shell.
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"),
            fs::canonical(app / "quellon-office-desktop-shell"));
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;"), next);

  // The application directory is now exactly the published one, and nothing of the installation
  // is left behind.
  int differs = -1;
  const std::string difference =
      run_program({"diff", "-r", "--no-dereference", app, published.application}, &differs);
  EXPECT_EQ(differs, 0) << difference;
  EXPECT_TRUE(fs::is_empty(root.path() / "tmp")) << "working directories are left behind";

  const std::uint64_t archive_size = fs::file_size(published.file);
  Json progress = Json::array();
  for (const Json& report : server.reports()) {
    EXPECT_FALSE(report.contains("installAnswer")) << "a successful install never answers";
    if (report.contains("progress") && report["progress"].size() > progress.size())
      progress = report["progress"];
  }
  ASSERT_FALSE(progress.empty()) << "no progress reached the page";
  std::uint64_t last = 0;
  for (const Json& event : progress) {
    EXPECT_EQ(event["total"], Json(archive_size)) << event.dump();
    EXPECT_GT(event["downloaded"].get<std::uint64_t>(), last) << progress.dump();
    last = event["downloaded"].get<std::uint64_t>();
  }
  EXPECT_LE(last, archive_size);

  // The new build asks as itself, and the offer is no longer newer than it.
  EXPECT_EQ(server.eval("return await QuellonDesktop.invoke('check-for-update');"), Json(nullptr));
  EXPECT_EQ(updates.user_agent(kUpdateManifestPath), "quellon-office-updater/" + next);
}

#else

TEST(PublishedUpdate, NeedsTheTestPki) {
  GTEST_SKIP() << "configure with QUELLON_TEST_PKI=ON (the debug preset) to test updates";
}

#endif

}  // namespace
}  // namespace quellon::e2e
