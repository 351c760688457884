#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "install_archive_builder.h"
#include "install_test_support.h"
#include "update/install.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr uid_t kNobody = 65534;
constexpr const char* kLeftAt =
    "failed to install the update and to restore the previous app, which was left at ";

// Drops the capabilities that let root ignore file permissions from this process's effective
// set, so a folder owned by someone else refuses it as it refuses an ordinary user. Programs it
// starts are root again, which plays an elevation prompt that was granted.
void act_as_unprivileged_user() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  syscall(SYS_capget, &header, data);
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  syscall(SYS_capset, &header, data);
}

// The application sits in a folder owned by another user, so the installer may not replace it.
class AdminInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "plays the unprivileged user by dropping root's rights";
    fs::create_directories(locked_folder);
    write_text(installed / "bin" / "app", "old binary", fs::perms(0755));
    fs::copy_file(QUELLON_SWAP_HELPER, installed / "quellon-swap-helper");
    fs::create_directories(temp);
    fs::create_directories(home);
    ASSERT_EQ(chown(locked_folder.c_str(), kNobody, kNobody), 0);
  }

  // `prepare` runs in the child first, to change its environment.
  std::string install_as_user(
      const std::string& elevation_program, const std::function<void()>& prepare = [] {}) {
    return run_in_child([&]() -> std::string {
      prepare();
      act_as_unprivileged_user();
      const auto archive = make_tar_gz({{"app/bin/app", TarEntry::kFile, "new binary", 0755}});
      const auto installed_ok = install_update(archive, {installed, temp, home, elevation_program});
      return installed_ok.ok() ? "installed" : installed_ok.error();
    });
  }

  ScratchDir scratch;
  fs::path locked_folder = scratch.path() / "opt";
  fs::path installed = locked_folder / "it's \"quoted\" $(app)";
  fs::path temp = scratch.path() / "tmp";
  fs::path home = scratch.path() / "home";
};

TEST_F(AdminInstallTest, ElevatedSwapReplacesTheApplication) {
  EXPECT_EQ(install_as_user("env"), "installed");
  EXPECT_EQ(snapshot(installed), (std::map<std::string, std::string>{
                                     {"bin", "dir 755"}, {"bin/app", "file 755 new binary"}}));
  EXPECT_TRUE(fs::is_empty(temp)) << "working directories are left behind";
}

// The user unpacked the new application; in a folder the user may not write it must not stay the
// user's, so it takes the installed application's owner and group before it goes into place.
TEST_F(AdminInstallTest, ElevatedSwapGivesTheNewApplicationTheInstalledOwner) {
  constexpr uid_t kOwner = 4242;
  const auto owned_by = [](const fs::path& root, uid_t id) {
    std::vector<fs::path> entries = {root};
    for (const auto& entry : fs::recursive_directory_iterator(root)) entries.push_back(entry);
    for (const auto& path : entries) {
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || st.st_uid != id || st.st_gid != id) return false;
    }
    return true;
  };
  for (const auto& entry : fs::recursive_directory_iterator(installed))
    ASSERT_EQ(lchown(entry.path().c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(chown(installed.c_str(), kOwner, kOwner), 0);

  EXPECT_EQ(install_as_user("env"), "installed");
  EXPECT_EQ(snapshot(installed)["bin/app"], "file 755 new binary");
  EXPECT_TRUE(owned_by(installed, kOwner));
}

TEST_F(AdminInstallTest, RefusedElevationKeepsTheOldApplication) {
  const auto before = snapshot(installed);
  for (const char* program : {"false", "/nonexistent/elevate"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(install_as_user(program), "Failed to move the new app into place");
    EXPECT_EQ(snapshot(installed), before);
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// Where the exchange is impossible the elevated command moves the old application aside; when
// neither the new one nor the old one can then be moved back into place, the old one is kept
// under a recognisable name and the error says where.
TEST_F(AdminInstallTest, StrandedOldApplicationIsKeptAndNamed) {
  write_text(installed / "quellon-swap-helper", "#!/bin/sh\necho failed\n", fs::perms(0755));
  const fs::path fake_bin = scratch.path() / "bin";
  write_text(fake_bin / "mv",
             "#!/bin/sh\n"
             "for last; do :; done\n"
             "[ \"$last\" = \"$QUELLON_TEST_BLOCKED_TARGET\" ] && exit 1\n"
             "exec /bin/mv \"$@\"\n",
             fs::perms(0755));
  const auto block_moves_into_place = [&] {
    setenv("QUELLON_TEST_BLOCKED_TARGET", installed.c_str(), 1);
    setenv("PATH", (fake_bin.native() + ":" + getenv("PATH")).c_str(), 1);
  };
  const auto old_app = snapshot(installed);

  const std::string in_home = install_as_user("env", block_moves_into_place);
  EXPECT_FALSE(fs::exists(installed));
  const fs::path kept = home / "it's \"quoted\" $(app) (previous version)";
  EXPECT_EQ(in_home, kLeftAt + kept.native());
  EXPECT_EQ(snapshot(kept), old_app);
  EXPECT_TRUE(fs::is_empty(temp));

  // With the home folder unusable too, the backup directory itself is kept.
  fs::rename(kept, installed);
  home = scratch.path() / "no-such-home";
  const std::string in_backup = install_as_user("env", block_moves_into_place);

  ASSERT_EQ(in_backup.rfind(kLeftAt, 0), 0u) << in_backup;
  const fs::path backup = in_backup.substr(std::string(kLeftAt).size());
  EXPECT_EQ(backup.filename(), "current_app");
  EXPECT_EQ(backup.parent_path().parent_path(), temp);
  EXPECT_EQ(snapshot(backup), old_app);
  EXPECT_EQ(snapshot(temp).size(), old_app.size() + 2) << "only the backup stays";
}

}  // namespace
}  // namespace quellon::update
