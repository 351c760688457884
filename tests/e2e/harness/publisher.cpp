/*
 * Makes installs, packages and a signed release by running external tools in sequence, with fatal
 * test failures as the error channel. A fatal assertion only leaves the function it stands in, so
 * callers wrap each step in ASSERT_NO_FATAL_FAILURE to stop as well. Such assertions need a void
 * function, which is why results leave through pointer parameters. Publishing has a fixed order:
 * make the file, unpack it, sign it, describe it in a manifest, then have the update server answer
 * with both.
 */
#include "harness/publisher.h"

#include <gtest/gtest.h>

#include <vector>

#include "harness/desktop.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

// `argv` needs a program and at least one argument, because the failure message reads both.
void run_step(const std::vector<std::string>& argv) {
  int status = -1;
  const std::string out = run_program(argv, &status);
  ASSERT_EQ(status, 0) << argv.front() << " " << argv.at(1) << "\n" << out;
}

// CPack's package of the install components `application` (the application directory) and
// "desktop", as version `version`, moved into `folder`.
void debian_package(const fs::path& folder, const std::string& application,
                    const std::string& version, fs::path* package) {
  const fs::path staging = folder / "cpack";
  const std::string build = QUELLON_BUILD_DIR;
  // CPack reads the project list in groups of four: build directory, project, component, install
  // directory. The two groups here put `application` and "desktop" into one package.
  ASSERT_NO_FATAL_FAILURE(
      run_step({QUELLON_CPACK_COMMAND, "-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B",
                staging, "-D", "CPACK_PACKAGE_VERSION=" + version, "-D",
                "CPACK_INSTALL_CMAKE_PROJECTS=" + build + ";quellon;" + application + ";/;" +
                    build + ";quellon;desktop;/"}));
  for (const auto& entry : fs::directory_iterator(staging)) {
    if (entry.path().extension() != ".deb") continue;
    *package = folder / entry.path().filename();
    fs::rename(entry.path(), *package);
  }
  fs::remove_all(staging);
  // `*package` must come in empty, or an old value would hide that no .deb was found.
  ASSERT_FALSE(package->empty()) << "CPack made no package in " << staging;
}

}  // namespace

void install_this_build(const fs::path& prefix) {
  ASSERT_NO_FATAL_FAILURE(
      run_step({QUELLON_CMAKE_COMMAND, "--install", QUELLON_BUILD_DIR, "--prefix", prefix}));
}

void package_this_build(const fs::path& folder, fs::path* package) {
  ASSERT_NO_FATAL_FAILURE(debian_package(folder, "app", QUELLON_SHELL_VERSION, package));
}

void publish_next_build(UpdateServer& updates, const fs::path& folder, const std::string& kind,
                        const std::string& notes, PublishedBuild* published) {
  const std::string next = QUELLON_NEXT_SHELL_VERSION;
  // Created up front because `tar -C` does not make its target directory.
  fs::create_directories(folder / "unpacked");
  if (kind == "deb") {
    ASSERT_NO_FATAL_FAILURE(debian_package(folder, "app-next", next, &published->file));
    ASSERT_NO_FATAL_FAILURE(run_step({"dpkg-deb", "-x", published->file, folder / "unpacked"}));
    published->application = folder / "unpacked" / "usr" / QUELLON_APP_DESTINATION;
  } else {
    published->file = folder / ("quellon-office-desktop-" + next + ".tar.gz");
    ASSERT_NO_FATAL_FAILURE(
        run_step({QUELLON_CMAKE_COMMAND, "-DBUILD_DIR=" QUELLON_BUILD_DIR,
                  "-DAPP_DESTINATION=" QUELLON_APP_DESTINATION, "-DCOMPONENT=app-next",
                  "-DOUTPUT=" + published->file.native(), "-P", QUELLON_UPDATE_ARCHIVE_SCRIPT}));
    ASSERT_NO_FATAL_FAILURE(run_step({"tar", "-xzf", published->file, "-C", folder / "unpacked"}));
    // The archive starts at the application directory itself, while the Debian package keeps the
    // whole path below usr: for a destination of lib/x, unpacked/x here against unpacked/usr/lib/x
    // above.
    published->application = folder / "unpacked" / fs::path(QUELLON_APP_DESTINATION).filename();
  }
  const std::string download = "/downloads/" + published->file.filename().native();
  ASSERT_NO_FATAL_FAILURE(
      run_step({QUELLON_RELEASE_TOOL, "sign", "--secret-key", QUELLON_TEST_UPDATER_SECRET_KEY,
                "--version", next, published->file}));
  std::vector<std::string> manifest = {QUELLON_RELEASE_TOOL,
                                       "manifest",
                                       "--version",
                                       next,
                                       "--kind",
                                       kind,
                                       "--url",
                                       kUpdateServerOrigin + download,
                                       "--signature",
                                       published->file.native() + ".sig",
                                       "--output",
                                       folder / "latest.json"};
  if (!notes.empty()) manifest.insert(manifest.end(), {"--notes", notes});
  ASSERT_NO_FATAL_FAILURE(run_step(manifest));
  // Reached only when every step above succeeded, so a failed build leaves both paths
  // unregistered.
  updates.answer_with_file(kUpdateManifestPath, folder / "latest.json");
  updates.answer_with_file(download, published->file);
}

}  // namespace quellon::e2e
