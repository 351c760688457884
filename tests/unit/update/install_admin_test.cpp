// Installations the user may not write: the shell hands the verified archive to the
// installation's own helper through an elevation program, and the helper, as administrator,
// trusts nothing but what it verifies itself.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/posix.h"
#include "config/build_options.h"
#include "install_archive_builder.h"
#include "install_test_support.h"
#include "update/client/install.h"
#include "update/install/administrator_install.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
// The helper checks both of the application's programs (the launcher is kExecutable).
constexpr const char* kShell = "quellon-office-desktop-shell";
using namespace testing;

#ifdef QUELLON_TEST_UPDATER_SECRET_KEY

constexpr uid_t kNobody = 65534;
constexpr const char* kAdminMoveFailed = "Failed to move the new app into place";

// Signs `archive` with this build's test key for `version` (none when empty): the manifest's
// signature text.
std::string sign(const fs::path& folder, const std::string& archive, const std::string& version) {
  const fs::path file = folder / "archive.tar.gz";
  write_text(file, archive);
  const std::string comment = version.empty() ? "timestamp:1736928300" : "version:" + version;
  EXPECT_EQ(run_and_wait({QUELLON_MINISIGN_TOOL, "-S", "-s", QUELLON_TEST_UPDATER_SECRET_KEY, "-m",
                          file.native(), "-x", file.native() + ".minisig", "-t", comment},
                         {.stdout_to_stderr = true}),
            0);
  std::string text;
  EXPECT_EQ(run_and_wait({"base64", "-w0", file.native() + ".minisig"}, {.output = &text}), 0);
  return text;
}

bool owned_by_root(const fs::path& root) {
  std::vector<fs::path> entries = {root};
  for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry);
  for (const auto& path : entries) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != 0 || st.st_gid != 0) return false;
  }
  return true;
}

// Every directory from "/" down to `path` is the administrator's alone.
bool administrators_alone(fs::path path) {
  for (;; path = path.parent_path()) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) return false;
    if (path == path.root_path()) return true;
  }
}

// Every entry below `root`, links not followed: relative path -> kind and mode, owner and content.
std::map<std::string, std::string> owned_snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid);
    if (S_ISREG(st.st_mode)) text += " " + read_file(entry.path());
    tree[entry.path().lexically_relative(root).native()] = text;
  }
  return tree;
}

// The application belongs to the administrator, in a folder whose every directory up to "/" is
// the administrator's alone (the build tree's); the user is nobody, whose temporary directory is
// on the same file system. The elevation stand-in is a set-user-ID and set-group-ID copy of env:
// it runs the helper as administrator without asking, as pkexec does once the prompt is granted,
// and pkexec's PKEXEC_UID names the user.
class AdminInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the installation and to become nobody";
    if (!administrators_alone(QUELLON_ROOT_ONLY_SCRATCH))
      GTEST_SKIP() << "needs a build tree that only the administrator may change";
    fs::permissions(scratch.path(), fs::perms(0755));
    write_text(installed / kExecutable, "#!/bin/sh\n# old\n", fs::perms(0755));
    write_text(installed / "lib" / "old.txt", "old");
    fs::copy_file(QUELLON_UPDATE_HELPER, installed / kInstallHelperName);
    fs::copy_file("/usr/bin/env", elevate);
    fs::permissions(elevate, fs::perms(06755));
    for (const fs::path& folder : {temp, home, ran}) {
      fs::create_directories(folder);
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
  }

  // Installs as nobody in a child process: "installed", or the error.
  std::string install_as_user(const std::string& archive, const std::string& signature,
                              const std::string& elevation_program) {
    return run_in_child([&]() -> std::string {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
        return "could not become nobody";
      setenv("PKEXEC_UID", std::to_string(kNobody).c_str(), 1);
      const auto done =
          install_update({archive, signature, "0.1.6"}, {installed, temp, home, elevation_program});
      if (!done.ok()) return done.error();
      return done->empty() ? "installed" : "left " + done->native();
    });
  }

  // Its programs answer --version as nobody and record who ran them; the archive's modes are not
  // the tree's.
  std::string program(const std::string& name) const {
    return "#!/bin/sh\nid -u > '" + (ran / name).native() + "'\necho 'Quellon Office 0.1.6'\n";
  }
  std::map<std::string, std::string> new_app() const {
    return {{kExecutable, "file 755 " + program(kExecutable)},
            {kShell, "file 755 " + program(kShell)},
            {kInstallHelperName.data(), "file 755 helper"},
            {"lib", "dir 755"},
            {"lib/new.txt", "file 644 new"}};
  }
  std::string new_archive() const {
    return make_tar_gz(
        {{"top/quellon-office-desktop", TarEntry::kFile, program(kExecutable), 0700},
         {"top/quellon-office-desktop-shell", TarEntry::kFile, program(kShell), 0500},
         {"top/quellon-update-helper", TarEntry::kFile, "helper", 04755},
         {"top/lib/", TarEntry::kDirectory, "", 01777},
         {"top/lib/new.txt", TarEntry::kFile, "new", 0600}});
  }
  // Nothing but the installation in its folder: no working directory stays.
  bool folder_holds_only_the_installation() const {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
  }

  ScratchDir scratch{QUELLON_ROOT_ONLY_SCRATCH};
  fs::path folder = scratch.path() / "usr" / "lib";
  fs::path installed = folder / "quellon-office-desktop";
  fs::path temp = scratch.path() / "tmp";
  fs::path home = scratch.path() / "home";
  fs::path ran = scratch.path() / "ran";  // where the new programs note who ran them
  fs::path elevate = scratch.path() / "elevate";
};

TEST_F(AdminInstallTest, HelperInstallsTheVerifiedArchiveAsAdministrator) {
  const std::string archive = new_archive();
  EXPECT_EQ(install_as_user(archive, sign(scratch.path(), archive, "0.1.6"), elevate), "installed");
  EXPECT_EQ(snapshot(installed), new_app());
  EXPECT_TRUE(owned_by_root(installed)) << "the new application must not stay the user's";
  EXPECT_TRUE(folder_holds_only_the_installation());
  // The start check ran each program as the user, never as the administrator.
  EXPECT_TRUE(fs::is_empty(temp)) << "nothing is unpacked where the user can write";
  EXPECT_EQ(read_file(ran / kExecutable), "65534\n");
  EXPECT_EQ(read_file(ran / kShell), "65534\n");
}

// Every refusal leaves the old application whole and nothing beside it; the page hears why.
TEST_F(AdminInstallTest, RefusalsKeepTheOldApplication) {
  const auto old_app = snapshot(installed);
  const std::string archive = new_archive();
  const std::string signature = sign(scratch.path(), archive, "0.1.6");
  const std::string no_executable = make_tar_gz({{"top/lib/new.txt", TarEntry::kFile, "new"}});
  const std::string cannot_start =
      make_tar_gz({{"top/quellon-office-desktop", TarEntry::kFile,
                    "\x7f"
                    "ELF broken",
                    0755},
                   {"top/quellon-office-desktop-shell", TarEntry::kFile, program(kShell), 0755}});
  const std::string needs_absent_library =
      make_tar_gz({{"top/quellon-office-desktop", TarEntry::kFile, program(kExecutable), 0755},
                   {"top/quellon-office-desktop-shell", TarEntry::kFile,
                    read_file(QUELLON_NEEDS_ABSENT_LIBRARY), 0755}});
  struct Case {
    const char* name;
    std::string archive;
    std::string signature;
    std::string elevation;
    std::string expected;
  } cases[] = {
      {"elevation refused", archive, signature, "false", kAdminMoveFailed},
      {"no elevation program", archive, signature, "/nonexistent/pkexec", kAdminMoveFailed},
      {"archive changed after signing", archive + "x", signature, elevate,
       "The signature verification failed"},
      {"signed for another version", archive, sign(scratch.path(), archive, "0.1.7"), elevate,
       "The update was signed for version 0.1.7 but the update endpoint announced version 0.1.6. "
       "The endpoint response may have been tampered with to force installing a different "
       "release."},
      {"no executable", no_executable, sign(scratch.path(), no_executable, "0.1.6"), elevate,
       "the update has no quellon-office-desktop"},
      {"executable that cannot start", cannot_start, sign(scratch.path(), cannot_start, "0.1.6"),
       elevate, "the update's quellon-office-desktop cannot start: Exec format error"},
      {"shell that needs a library that is not there", needs_absent_library,
       sign(scratch.path(), needs_absent_library, "0.1.6"), elevate,
       "the update's quellon-office-desktop-shell cannot start: quellon-office-desktop-shell: "
       "error while loading shared libraries: libquellon_test_absent_library.so: cannot open "
       "shared object file: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install_as_user(c.archive, c.signature, c.elevation), c.expected);
    EXPECT_EQ(snapshot(installed), old_app);
    EXPECT_TRUE(folder_holds_only_the_installation());
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// Run directly, as an administrator would, the helper installs no archive that is not signed for
// a version newer than its own (0.1.5), whatever version it is told.
TEST_F(AdminInstallTest, HelperRefusesOlderSameAndUnversionedArchives) {
  const std::string archive = new_archive();
  const auto before = owned_snapshot(folder);
  const auto not_newer = [](const std::string& version) {
    return "The update is signed for version " + version +
           ", which is not newer than this version (0.1.5); it is not installed.\n";
  };
  struct Case {
    std::string signed_version;
    std::string told;
    std::string expected;
  } cases[] = {
      {"0.1.4", "0.1.4", not_newer("0.1.4")},
      {"0.1.5", "0.1.5", not_newer("0.1.5")},
      {"", "0.1.6", "The update is not signed for a version; it is not installed.\n"},
  };
  const fs::path file = scratch.path() / "archive";
  write_text(file, archive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signed_version);
    const UniqueFd input(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string answer;
    EXPECT_EQ(run_and_wait({(installed / kInstallHelperName).native(),
                            sign(scratch.path(), archive, c.signed_version), c.told},
                           {.stdin_fd = input.get(), .output = &answer}),
              1);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(owned_snapshot(folder), before) << "the installation changed";
  }
}

// The user owns a directory above the installation and swaps it for one of their own, over and
// over, while the helper runs; their tree holds a file only the administrator may read. The helper
// refuses before it acts: no mode, owner or byte changes on either side.
TEST_F(AdminInstallTest, HelperRefusesWhileAUserOwnedAncestorIsSwapped) {
  const fs::path users = scratch.path() / "users";
  const fs::path prefix = users / "prefix";
  const fs::path decoy = users / "decoy";
  const fs::path app = prefix / "lib" / "quellon-office-desktop";
  fs::create_directories(app);
  fs::copy_file(QUELLON_UPDATE_HELPER, app / kInstallHelperName);
  write_text(app / kExecutable, "#!/bin/sh\n# old\n", fs::perms(0755));
  // The same names in the user's tree: a root-only file where the new programs would go.
  write_text(decoy / "lib" / "quellon-office-desktop" / kExecutable, "secret", fs::perms(0600));
  fs::copy_file(QUELLON_UPDATE_HELPER,
                decoy / "lib" / "quellon-office-desktop" / kInstallHelperName);
  ASSERT_EQ(chown(users.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(decoy.c_str(), kNobody, kNobody), 0);
  const auto before = owned_snapshot(users);

  const std::string archive = new_archive();
  const fs::path file = scratch.path() / "archive";
  write_text(file, archive);
  const std::string signature = sign(scratch.path(), archive, "0.1.6");
  // Nobody swaps the two an even number of times, so that the names end where they began.
  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    for (int i = 0; i < 20000; ++i) {
      if (renameat2(AT_FDCWD, prefix.c_str(), AT_FDCWD, decoy.c_str(), RENAME_EXCHANGE) != 0)
        _exit(3);
    }
    _exit(0);
  }
  for (int run = 0; run < 5; ++run) {
    const UniqueFd input(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string answer;
    const int status = run_and_wait({(app / kInstallHelperName).native(), signature, "0.1.6"},
                                    {.stdin_fd = input.get(), .output = &answer});
    EXPECT_EQ(status, 1) << answer;
    EXPECT_NE(answer.find("is not the administrator's alone"), std::string::npos) << answer;
  }
  auto swapped = wait_for_child(swapper);
  ASSERT_TRUE(swapped.ok());
  EXPECT_TRUE(WIFEXITED(*swapped) && WEXITSTATUS(*swapped) == 0);
  EXPECT_EQ(owned_snapshot(users), before);
}

// The helper works only on an installation that no one but the administrator can change: where
// a user could, it would hand that user a tree installed with administrator rights.
TEST_F(AdminInstallTest, HelperRefusesAnInstallationOthersCanChange) {
  const std::string archive = new_archive();
  const std::string signature = sign(scratch.path(), archive, "0.1.6");
  const auto old_app = snapshot(installed);
  for (const auto& [path, change] : std::vector<std::pair<fs::path, std::function<void()>>>{
           {folder, [&] { fs::permissions(folder, fs::perms(0777)); }},
           {installed, [&] { ASSERT_EQ(chown(installed.c_str(), kNobody, 0), 0); }}}) {
    SCOPED_TRACE(path);
    change();
    const auto done = install_as_administrator(archive, {installed,
                                                         {kExecutable},
                                                         QUELLON_UPDATE_PUBKEY,
                                                         "app",
                                                         "0.1.5",
                                                         signature,
                                                         "0.1.6",
                                                         {kNobody, kNobody}});
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "the installation at " + installed.native() +
                                " is not the administrator's alone; it is not updated with "
                                "administrator rights");
    EXPECT_EQ(snapshot(installed), old_app);
    fs::permissions(folder, fs::perms(0755));
    ASSERT_EQ(chown(installed.c_str(), 0, 0), 0);
  }
}

#else

TEST(AdminInstall, NeedsTheTestKey) {
  GTEST_SKIP() << "configure with QUELLON_TEST_PKI=ON (the debug preset) to sign test updates";
}

#endif

}  // namespace
}  // namespace quellon::update
