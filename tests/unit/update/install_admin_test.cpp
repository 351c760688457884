// Installations the user may not write: the shell hands the verified archive to the
// installation's own helper through an elevation program, and the helper, as administrator,
// trusts nothing but what it verifies itself.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Signs `archive` with this build's test key for `version`: the manifest's signature text.
std::string sign(const fs::path& folder, const std::string& archive, const std::string& version) {
  const fs::path file = folder / "archive.tar.gz";
  write_text(file, archive);
  EXPECT_EQ(
      run_and_wait({QUELLON_MINISIGN_TOOL, "-S", "-s", QUELLON_TEST_UPDATER_SECRET_KEY, "-m",
                    file.native(), "-x", file.native() + ".minisig", "-t", "version:" + version},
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

// The application belongs to the administrator; the user is nobody, whose temporary directory
// is on the same file system. The elevation stand-in is a set-user-ID and set-group-ID copy of env:
// it runs the helper as administrator without asking, as pkexec does once the prompt is granted.
class AdminInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the installation and to become nobody";
    fs::permissions(scratch.path(), fs::perms(0755));
    write_text(installed / kExecutable, "#!/bin/sh\n# old\n", fs::perms(0755));
    write_text(installed / "lib" / "old.txt", "old");
    fs::copy_file(QUELLON_UPDATE_HELPER, installed / kInstallHelperName);
    fs::copy_file("/usr/bin/env", elevate);
    fs::permissions(elevate, fs::perms(06755));
    for (const fs::path& folder : {temp, home}) {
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
      const auto done =
          install_update({archive, signature, "0.1.6"}, {installed, temp, home, elevation_program});
      if (!done.ok()) return done.error();
      return done->empty() ? "installed" : "left " + done->native();
    });
  }

  std::map<std::string, std::string> new_app() const {
    return {{kExecutable, "file 755 #!/bin/sh\n# new\n"},
            {kShell, "file 755 #!/bin/sh\n# new shell\n"},
            {kInstallHelperName.data(), "file 755 helper"},
            {"lib", "dir 755"},
            {"lib/new.txt", "file 644 new"}};
  }
  std::string new_archive() const {
    return make_tar_gz(
        {{"top/quellon-office-desktop", TarEntry::kFile, "#!/bin/sh\n# new\n", 0755},
         {"top/quellon-office-desktop-shell", TarEntry::kFile, "#!/bin/sh\n# new shell\n", 0755},
         {"top/quellon-update-helper", TarEntry::kFile, "helper", 0755},
         {"top/lib/", TarEntry::kDirectory, "", 0755},
         {"top/lib/new.txt", TarEntry::kFile, "new"}});
  }
  // Nothing but the installation in its folder: no working directory stays.
  bool folder_holds_only_the_installation() const {
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
  }

  ScratchDir scratch;
  fs::path folder = scratch.path() / "usr" / "lib";
  fs::path installed = folder / "quellon-office-desktop";
  fs::path temp = scratch.path() / "tmp";
  fs::path home = scratch.path() / "home";
  fs::path elevate = scratch.path() / "elevate";
};

TEST_F(AdminInstallTest, HelperInstallsTheVerifiedArchiveAsAdministrator) {
  const std::string archive = new_archive();
  EXPECT_EQ(install_as_user(archive, sign(scratch.path(), archive, "0.1.6"), elevate), "installed");
  EXPECT_EQ(snapshot(installed), new_app());
  EXPECT_TRUE(owned_by_root(installed)) << "the new application must not stay the user's";
  EXPECT_TRUE(folder_holds_only_the_installation());
  EXPECT_TRUE(fs::is_empty(temp)) << "nothing is unpacked where the user can write";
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
                   {"top/quellon-office-desktop-shell", TarEntry::kFile, "#!/bin/sh\n", 0755}});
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(install_as_user(c.archive, c.signature, c.elevation), c.expected);
    EXPECT_EQ(snapshot(installed), old_app);
    EXPECT_TRUE(folder_holds_only_the_installation());
    EXPECT_TRUE(fs::is_empty(temp));
  }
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
    const auto done = install_as_administrator(
        archive, {installed, {kExecutable}, QUELLON_UPDATE_PUBKEY, "app", signature, "0.1.6"});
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
