/*
 * Runs whole installations, most of them meant to succeed, and compares the resulting trees entry
 * by entry through snapshots. A successful install_archive returns the working directory that now
 * holds the old application; remove_previous_version later finds that directory through an
 * environment variable and deletes it. Other tests ask choose_working_base and
 * default_install_options directly for their decisions, or let the system itself stop the
 * installation.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "install_archive_builder.h"
#include "install_test_support.h"
#include "update/client/install.h"
#include "update/previous_version/previous_version.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// An installed application, a temporary directory and a home folder, all in one scratch dir.
struct Installation {
  // Has to stay the first member: the paths below are initialised from it, and its destructor
  // removes everything they name.
  ScratchDir scratch;
  fs::path installed = scratch.path() / "apps" / "Quellon Office";
  fs::path temp = scratch.path() / "tmp";
  fs::path home = scratch.path() / "home";

  Installation() {
    write_text(installed / "bin" / "quellon-office", "old binary", fs::perms(0755));
    // Has no counterpart in the new trees, so an installation that merged instead of replacing
    // would leave it visible.
    write_text(installed / "old-only.txt", "old");
    fs::create_directories(temp);
    fs::create_directories(home);
  }

  // The list of executables is left out because install_archive sets it.
  InstallOptions options() const { return {installed, temp, home, "false"}; }
};

TEST(InstallUpdate, ReplacesTheApplicationWithTheArchivesTopFolder) {
  Installation app;
  const auto long_old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  // Done after the files are written, since adding an entry to a directory renews its time.
  fs::last_write_time(app.installed, long_old);

  // A real GNU tar archive, top folder named unlike the installed directory, a name longer than
  // the plain tar header holds, an executable and a link inside the tree.
  const fs::path staging = app.scratch.path() / "staging";
  const fs::path top = staging / "quellon-office-0.1.6-linux-x86_64";
  write_text(top / "bin" / "quellon-office", "new binary", fs::perms(0755));
  write_text(top / kExecutable, kStartingProgram, fs::perms(0755));
  write_text(top / "share" / std::string(120, 'd') / "notes.txt", "long path");
  // The target is relative, so the link still points into the tree after the tree has been moved.
  fs::create_symlink("bin/quellon-office", top / "current");
  const fs::path archive = app.scratch.path() / "update.tar.gz";
  ASSERT_EQ(std::system(("tar --format=gnu -czf '" + archive.native() + "' -C '" +
                         staging.native() + "' quellon-office-0.1.6-linux-x86_64")
                            .c_str()),
            0);

  // Must be taken before installing; afterwards the same path holds the new application.
  const auto old_app = snapshot(app.installed);
  const auto installed = install_archive(read_file(archive), app.options());
  ASSERT_TRUE(installed.ok()) << installed.error();

  // Snapshot keys are relative to the root, so the two trees compare equal although their top
  // folders have different names.
  EXPECT_EQ(snapshot(app.installed), snapshot(top));
  // A snapshot lists only what lies below the root, so the root's own mode needs a check of its
  // own.
  EXPECT_EQ(fs::status(app.installed).permissions(), fs::perms(0755));
  // The old time lies 30 days back and the new one must be over a day later, a margin wide enough
  // that clock precision plays no part.
  EXPECT_GT(fs::last_write_time(app.installed), long_old + std::chrono::hours(24));

  // The old application stays in the one working directory until the new process, told where it
  // is, removes it.
  ASSERT_EQ(installed->parent_path(), app.temp);
  // The old application ends up under the name "new", as a swap of the two trees leaves it.
  EXPECT_EQ(snapshot(*installed / "new"), old_app);
  // The two extra entries are the working directory and its "new" folder. The old application has
  // three (bin, bin/quellon-office, old-only.txt), so five are expected; a second working
  // directory would raise the count.
  EXPECT_EQ(snapshot(app.temp).size(), old_app.size() + 2);
  // Plays the part of the new process, which gets the directory's path through its environment.
  setenv(std::string(kPreviousVersionVariable).c_str(), installed->c_str(), 1);
  remove_previous_version();
  EXPECT_EQ(getenv(std::string(kPreviousVersionVariable).c_str()), nullptr);
  EXPECT_TRUE(fs::is_empty(app.temp)) << "working directories are left behind";
}

// Only one of the installer's own working directories is removed for the new process.
TEST(InstallUpdate, NewProcessRemovesNothingElse) {
  Installation app;
  const fs::path named_otherwise = app.temp / "kept";
  const fs::path link = app.temp / "quellon-update-link";
  write_text(named_otherwise / "file", "kept");
  fs::create_directory_symlink(named_otherwise, link);
  // Each value is unfit in its own way: a directory with another name, a link whose name does
  // begin like a working directory, a relative path, and no path at all.
  for (const std::string& value : {named_otherwise.native(), link.native(),
                                   std::string("quellon-update-relative"), std::string("")}) {
    SCOPED_TRACE(value);
    setenv(std::string(kPreviousVersionVariable).c_str(), value.c_str(), 1);
    remove_previous_version();
    // The variable is cleared even when nothing is removed.
    EXPECT_EQ(getenv(std::string(kPreviousVersionVariable).c_str()), nullptr);
    // Removing through the link would lose this file; removing the link itself would fail the next
    // check.
    EXPECT_EQ(read_file(named_otherwise / "file"), "kept");
    EXPECT_TRUE(fs::is_symlink(link));
  }
}

// Two paths occur twice, first as a link to the outside and then as a file or a directory. If the
// links were followed, the sentinel would read "replaced" and "inner" would appear outside. A link
// that no later entry replaces is installed as a link.
TEST(InstallUpdate, LinksInsideTheTreeAreReplacedNeverFollowed) {
  Installation app;
  const fs::path outside = app.scratch.path() / "outside";
  write_text(outside / "sentinel", "untouched");
  const auto archive = make_tar_gz({
      {"app/", TarEntry::kDirectory},
      {"app/to-file", TarEntry::kSymlink, (outside / "sentinel").native()},
      {"app/to-file", TarEntry::kFile, "replaced"},
      {"app/to-dir", TarEntry::kSymlink, outside.native()},
      {"app/to-dir", TarEntry::kDirectory, "", 0755},
      {"app/to-dir/inner", TarEntry::kFile, "inner"},
      {"app/kept-link", TarEntry::kSymlink, outside.native()},
      {"app/a", TarEntry::kFile, "shared", 0600},
      {"app/b", TarEntry::kHardLink, "app/a"},
      {"app/quellon-office-desktop", TarEntry::kFile, kStartingProgram, 0755},
  });

  const auto installed = install_archive(archive, app.options());
  ASSERT_TRUE(installed.ok()) << installed.error();

  EXPECT_EQ(snapshot(outside),
            (std::map<std::string, std::string>{{"sentinel", "file 644 untouched"}}));
  // The file "a" is packed with mode 0600 and arrives as 644, so modes are not copied unchanged;
  // "b" shows the same mode and content because it is the same file.
  EXPECT_EQ(snapshot(app.installed), (std::map<std::string, std::string>{
                                         {"a", "file 644 shared"},
                                         {"b", "file 644 shared"},
                                         {"kept-link", "link -> " + outside.native()},
                                         {kExecutable, std::string("file 755 ") + kStartingProgram},
                                         {"to-dir", "dir 755"},
                                         {"to-dir/inner", "file 644 inner"},
                                         {"to-file", "file 644 replaced"},
                                     }));
  // Equal text would also fit two copies; this compares the identity of the files.
  EXPECT_TRUE(fs::equivalent(app.installed / "a", app.installed / "b"));
}

TEST(InstallUpdate, WorksNextToTheApplicationWhenTheTempDirIsElsewhere) {
  ScratchDir on_tmp;
  struct stat tmp_info {
  }, shm_info{};
  // The test needs two file systems, because a directory cannot be renamed from one to another.
  if (stat("/dev/shm", &shm_info) != 0 || stat(on_tmp.path().c_str(), &tmp_info) != 0 ||
      shm_info.st_dev == tmp_info.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on a file system of its own";
  }
  // Created only after the check above, since the constructor throws when its parent directory
  // does not exist.
  ScratchDir on_shm("/dev/shm");
  const fs::path installed = on_shm.path() / "app";
  write_text(installed / "old.txt", "old");

  const auto base = choose_working_base(installed, on_tmp.path());
  ASSERT_TRUE(base.ok()) << base.error();
  EXPECT_EQ(*base, on_shm.path());
  // Application and temporary directory share a file system here, so the given directory is
  // chosen.
  EXPECT_EQ(*choose_working_base(on_tmp.path(), "/tmp"), fs::path("/tmp"));
  // A relative temporary directory names no one folder; the installation's folder is used.
  EXPECT_EQ(*choose_working_base(installed, "tmp"), on_shm.path());
  // /proc is a mount of its own, so neither the temporary directory nor its parent "/" is on the
  // same file system.
  const auto nowhere = choose_working_base("/proc", on_tmp.path());
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), "temp directory is not on the same mount point as the app");

  const auto archive =
      make_tar_gz({{"app/new.txt", TarEntry::kFile, "new"},
                   {"app/quellon-office-desktop", TarEntry::kFile, kStartingProgram, 0755}});
  const auto installed_ok = install_archive(archive, {installed, on_tmp.path(), "", "false"});
  ASSERT_TRUE(installed_ok.ok()) << installed_ok.error();
  EXPECT_EQ(snapshot(installed), (std::map<std::string, std::string>{
                                     {"new.txt", "file 644 new"},
                                     {kExecutable, std::string("file 755 ") + kStartingProgram}}));
  // The whole installation made the same choice as the direct call: its working directory lies
  // beside the application.
  EXPECT_EQ(installed_ok->parent_path(), on_shm.path());
}

// A mount point can be neither exchanged nor moved: the error is the system's, and nothing moved.
TEST(InstallUpdate, ApplicationThatCannotMoveStaysWhole) {
  Installation app;
  const auto before = snapshot(app.installed);
  // The mount namespace belongs to the process that changes it, so the work is done in a child.
  // The mount vanishes with it, and the parent can inspect the plain directory afterwards. The
  // child leaves through _exit, so it does not run the destructor that deletes the scratch
  // directory.
  const std::string error = run_in_child([&]() -> std::string {
    // The order counts: first a namespace of its own, then private propagation so that the new
    // mount cannot reach the parent's namespace, then a bind of the directory onto itself, which
    // makes it a mount point. Each step runs only if the previous one succeeded.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount(app.installed.c_str(), app.installed.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "skip";
    }
    const auto archive =
        make_tar_gz({{"app/new.txt", TarEntry::kFile, "new"},
                     {"app/quellon-office-desktop", TarEntry::kFile, kStartingProgram, 0755}});
    const auto installed = install_archive(archive, app.options());
    // Only text comes back from the child, so an unexpected success is sent as a word that fails
    // the comparison below.
    return installed.ok() ? "installed" : installed.error();
  });
  if (error == "skip") GTEST_SKIP() << "needs a private mount namespace";
  EXPECT_EQ(error, "Device or resource busy");
  EXPECT_EQ(snapshot(app.installed), before);
  EXPECT_TRUE(fs::is_empty(app.temp));
}

// The archive also lacks the required executable, yet the error is about the missing location, so
// that is the fault reported first.
TEST(InstallUpdate, MissingApplicationFailsWithTheSystemsText) {
  Installation app;
  const auto archive = make_tar_gz({{"app/new.txt", TarEntry::kFile, "new"}});
  const auto installed =
      install_archive(archive, {app.installed / "missing", app.temp, app.home, "false"});
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "No such file or directory");
}

TEST(InstallUpdate, DefaultsReplaceTheRunningExecutablesDirectory) {
  const auto options = default_install_options("");
  ASSERT_TRUE(options.ok()) << options.error();
  // The running program is the test binary, so its own folder is expected, with links resolved.
  EXPECT_EQ(options->installed_location, fs::canonical("/proc/self/exe").parent_path());
  // Compared as a vector, so the order of the names counts too.
  EXPECT_EQ(options->executables,
            (std::vector<std::string>{"quellon-office-desktop", "quellon-office-desktop-shell"}));
  EXPECT_EQ(options->elevation_program, "pkexec");
  EXPECT_EQ(options->installer_kind, "app");
  EXPECT_EQ(default_install_options("deb")->installer_kind, "deb");
}

}  // namespace
}  // namespace quellon::update
