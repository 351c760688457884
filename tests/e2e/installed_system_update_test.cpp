// Updates of an installation that belongs to the administrator, tried as a user would: the shell
// runs as nobody from a root-owned /usr-like prefix, its temporary directory on a file system of
// its own (a tmpfs mount), and pkexec is a stand-in that runs its program as root without asking,
// or refuses. The next build is published the way a publisher does it. A Debian package
// installation, in a system root of its own with its own package database, updates through dpkg.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/publisher.h"
#include "harness/shell_process.h"
#include "harness/update_server.h"
#include "support/files.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

#ifdef QUELLON_TEST_SERVER_CERT

constexpr uid_t kNobody = 65534;
constexpr const char* kExecutable = "quellon-office-desktop";
constexpr const char* kHelper = "quellon-update-helper";
constexpr const char* kFailed = "بررسی یا نصب به\u200Cروزرسانی ممکن نشد: ";

using quellon::support::read_file;

void write_file(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// Every entry below `root`, links not followed: relative path -> kind, mode, owner and content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string kind = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
    if (S_ISREG(st.st_mode)) kind += read_file(entry.path());
    tree[entry.path().lexically_relative(root).native()] = kind;
  }
  return tree;
}

void chown_tree(const fs::path& root, uid_t owner) {
  ASSERT_EQ(lchown(root.c_str(), owner, owner), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(lchown(entry.path().c_str(), owner, owner), 0);
}

// Every directory from "/" down to `path` is the administrator's alone.
bool administrators_alone(fs::path path) {
  for (;; path = path.parent_path()) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0) return false;
    if (path == path.root_path()) return true;
  }
}

// An installation of the administrator's under `root`, in the build tree (the helper updates only
// where every directory up to "/" is the administrator's alone), and nobody's side: a home, a
// temporary directory, the shell started as nobody on a session bus of its own, and pkexec.
class InstalledSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to own the installation and to become nobody";
    if (!administrators_alone(QUELLON_BUILD_DIR))
      GTEST_SKIP() << "needs a build tree that only the administrator may change";
    fs::permissions(root.path(), fs::perms(0755));
  }

  void start_as_nobody(const fs::path& temporary) {
    fs::create_directories(home / "bin");
    const fs::path run_as_nobody = root.path() / "run-as-nobody";
    write_file(run_as_nobody,
               "#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "
               "dbus-run-session -- '" +
                   (app / kExecutable).native() + "'\n",
               fs::perms(0755));
    shell.emplace(ShellProcess::Options{
        .env = {{"TMPDIR", temporary.native()}}, .binary = run_as_nobody.native(), .root = home});
    chown_tree(home, kNobody);
    // What pkexec does once the prompt is granted: the program runs as root, real and effective,
    // with a clean environment. A set-user-ID copy of env, reached through a script of nobody's
    // that can wait first.
    fs::copy_file("/usr/bin/env", elevate);
    fs::permissions(elevate, fs::perms(06755));
  }

  // pkexec on the shell's PATH: `script` runs as nobody; "$@" is the helper and its arguments.
  void stand_in(const std::string& script) {
    const fs::path pkexec = home / "bin" / "pkexec";
    write_file(pkexec, "#!/bin/sh\n" + script, fs::perms(0755));
    ASSERT_EQ(lchown(pkexec.c_str(), kNobody, kNobody), 0);
  }

  std::string grant() const {
    return "exec '" + elevate.native() +
           "' -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID=$(id -u) setpriv --reuid=0 "
           "--regid=0 --clear-groups -- \"$@\"\n";
  }

  void start_install() {
    server.eval("QuellonDesktop.invoke('install-update', {expectedVersion: '" + next +
                "'}).then((v) => report({installAnswer: v}), (e) => report({installAnswer: e}));");
  }

  std::string version() {
    return server.eval("return (await QuellonDesktop.invoke('desktop-context')).version;");
  }

  const std::string next = QUELLON_NEXT_SHELL_VERSION;
  TempDir root{QUELLON_BUILD_DIR};
  fs::path app;
  fs::path home = root.path() / "home";
  fs::path elevate = root.path() / "elevate";
  PageServer server;
  UpdateServer updates;
  PublishedBuild published;
  std::optional<ShellProcess> shell;
};

// The installation made by `cmake --install` into a /usr-like prefix, with the user's temporary
// directory on another file system; updates are the published update archive.
class InstalledSystemUpdate : public InstalledSystem {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstalledSystem::SetUp());
    if (IsSkipped()) return;
    fs::create_directories(temp_mount);
    if (mount("tmpfs", temp_mount.c_str(), "tmpfs", 0, "mode=0755") != 0)
      GTEST_SKIP() << "needs a private mount namespace (run through with-desktop.sh)";
    mounted = true;
    fs::create_directories(temp);
    chown_tree(temp, kNobody);

    const fs::path prefix = root.path() / "usr";
    ASSERT_NO_FATAL_FAILURE(install_this_build(prefix));
    app = prefix / "lib" / "quellon-office-desktop";
    ASSERT_EQ(fs::canonical(prefix / QUELLON_APP_DESTINATION), app);
    ASSERT_NO_FATAL_FAILURE(
        publish_next_build(updates, root.path() / "release", "app", "", &published));
    start_as_nobody(temp);
  }

  void TearDown() override {
    shell.reset();
    if (mounted) umount2(temp_mount.c_str(), MNT_DETACH);
  }

  std::string install_failure() {
    auto outcome = server.run(
        "return await QuellonDesktop.invoke('install-update', {expectedVersion: '" + next + "'});",
        60s);
    if (!outcome) return "<no answer>";
    EXPECT_FALSE(outcome->ok);
    return outcome->value.is_string() ? outcome->value.get<std::string>() : outcome->value.dump();
  }

  // The new version runs from the installation, which is now exactly the published one, the
  // administrator's, with nothing left beside it or in the user's temporary directory.
  void expect_installed_and_restarted() {
    ASSERT_TRUE(server.wait_for_pages(2, 120s)) << shell->output();
    EXPECT_EQ(version(), next);
    int differs = -1;
    const std::string difference =
        run_program({"diff", "-r", "--no-dereference", app, published.application}, &differs);
    EXPECT_EQ(differs, 0) << difference;
    struct stat st {};
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
      ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 0u) << entry.path();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(app.parent_path()), fs::directory_iterator()), 1)
        << "a working directory stays beside the installation";
    EXPECT_TRUE(fs::is_empty(temp));
    for (const Json& report : server.reports())
      EXPECT_FALSE(report.contains("installAnswer")) << "a successful install never answers";
  }

  fs::path temp_mount = root.path() / "other-volume";
  fs::path temp = temp_mount / "tmp";
  bool mounted = false;
};

// Refused first (pkexec's status for a dismissed prompt): the page gets the installer's text and
// the installation is byte for byte as it was. Then granted: the next build is installed and the
// shell starts again from it.
TEST_F(InstalledSystemUpdate, InstallsTheNextBuildOnceTheAdministratorAgrees) {
  ASSERT_NO_FATAL_FAILURE(stand_in("exit 126\n"));
  shell->start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell->output();
  const auto before = snapshot(app.parent_path());
  EXPECT_EQ(install_failure(), std::string(kFailed) + "Failed to move the new app into place");
  EXPECT_EQ(snapshot(app.parent_path()), before);
  EXPECT_TRUE(fs::is_empty(temp));

  ASSERT_NO_FATAL_FAILURE(stand_in(grant()));
  start_install();
  expect_installed_and_restarted();
}

// While the prompt is open, a process of the same user rewrites every file it can reach in its
// temporary directory and the archive the shell handed over; what is installed is still exactly
// the signed archive.
TEST_F(InstalledSystemUpdate, TheUsersProcessesCannotChangeWhatIsInstalled) {
  const fs::path asked = home / "asked";
  const fs::path go = root.path() / "go";
  ASSERT_NO_FATAL_FAILURE(stand_in("touch '" + asked.native() + "'\nwhile [ ! -e '" + go.native() +
                                   "' ]; do sleep 0.05; done\n" + grant()));
  shell->start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell->output();
  start_install();
  ASSERT_TRUE(wait_until([&] { return fs::exists(asked); }, 60s)) << shell->output();

  // Every file of nobody's in the temporary directory (where an installation as the user would
  // unpack), and every memory file that any of nobody's processes holds (the archive handed over).
  const std::string rewrite =
      "for round in 1 2 3 4 5; do\n"
      "  find '" +
      temp.native() +
      "' -type f -writable 2>/dev/null |\n"
      "    while read -r f; do printf planted > \"$f\"; done\n"
      "  for fd in /proc/[0-9]*/fd/*; do\n"
      "    case \"$(readlink \"$fd\" 2>/dev/null)\" in\n"
      "      /memfd:quellon-update*) echo found;\n"
      "        printf planted 2>/dev/null > \"$fd\" && echo \"rewrote $fd\";\n"
      "                printf planted 2>/dev/null >> \"$fd\" && echo \"appended $fd\";;\n"
      "    esac\n"
      "  done\n"
      "  sleep 0.1\n"
      "done\n";
  int status = -1;
  const std::string rewritten = run_program(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "sh", "-c", rewrite},
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(rewritten.find("found"), std::string::npos) << "the handed-over archive was not found";
  EXPECT_EQ(rewritten.find("rewrote"), std::string::npos) << rewritten;
  EXPECT_EQ(rewritten.find("appended"), std::string::npos) << rewritten;

  write_file(go, "", fs::perms(0644));
  expect_installed_and_restarted();
}

// A signed release whose shell needs a library it does not bring: the helper runs the new
// programs as the user before it lets the old tree go, the launcher cannot start the shell, and
// the page hears so; the installation is byte for byte what it was and the shell runs on.
TEST_F(InstalledSystemUpdate, AReleaseWhoseShellCannotLoadKeepsTheOldApplication) {
  const fs::path broken = root.path() / "broken";
  const fs::path tree = broken / app.filename();
  fs::create_directories(broken);
  ASSERT_EQ(run_program({"cp", "-a", published.application, tree}), "");
  fs::copy_file(QUELLON_NEEDS_ABSENT_LIBRARY, tree / "quellon-office-desktop-shell",
                fs::copy_options::overwrite_existing);
  const fs::path archive = broken / published.file.filename();
  int status = -1;
  run_program({"tar", "-czf", archive, "-C", broken, app.filename()}, &status);
  ASSERT_EQ(status, 0);
  run_program({QUELLON_RELEASE_TOOL, "sign", "--secret-key", QUELLON_TEST_UPDATER_SECRET_KEY,
               "--version", next, archive},
              &status);
  ASSERT_EQ(status, 0);
  const std::string download = "/downloads/" + published.file.filename().native();
  run_program({QUELLON_RELEASE_TOOL, "manifest", "--version", next, "--kind", "app", "--url",
               kUpdateServerOrigin + download, "--signature", archive.native() + ".sig", "--output",
               broken / "latest.json"},
              &status);
  ASSERT_EQ(status, 0);
  updates.answer_with_file(kUpdateManifestPath, broken / "latest.json");
  updates.answer_with_file(download, archive);

  ASSERT_NO_FATAL_FAILURE(stand_in(grant()));
  shell->start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell->output();
  const auto before = snapshot(app.parent_path());
  EXPECT_EQ(install_failure(),
            std::string(kFailed) +
                "the update's quellon-office-desktop cannot start: quellon-office-desktop: error "
                "while loading shared libraries: libquellon_test_absent_library.so: cannot open "
                "shared object file: No such file or directory");
  EXPECT_EQ(snapshot(app.parent_path()), before);
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(shell->running());
  EXPECT_EQ(version(), QUELLON_SHELL_VERSION);
}

// A Debian package installation: this build's package installed by dpkg into a system root of its
// own, whose package database lists the package's dependencies as installed (with the host's
// versions; their files are not needed there); updates are the next build's signed package.
class InstalledPackageUpdate : public InstalledSystem {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstalledSystem::SetUp());
    if (IsSkipped()) return;
    fs::path current;
    ASSERT_NO_FATAL_FAILURE(package_this_build(root.path() / "packages", &current));
    ASSERT_NO_FATAL_FAILURE(list_dependencies_as_installed(current));
    int status = -1;
    const std::string out =
        run_program({"dpkg", "--root=" + system.native(), "-i", current}, &status);
    ASSERT_EQ(status, 0) << out;
    app = system / "usr" / QUELLON_APP_DESTINATION;
    ASSERT_NO_FATAL_FAILURE(
        publish_next_build(updates, root.path() / "release", "deb", "", &published));
    fs::create_directories(home / "tmp");
    start_as_nobody(home / "tmp");
  }

  void list_dependencies_as_installed(const fs::path& package) {
    fs::create_directories(database / "info");
    fs::create_directories(database / "updates");
    std::ofstream status(database / "status");
    std::stringstream depends(run_program({"dpkg-deb", "-f", package, "Depends"}));
    std::string relation;
    while (std::getline(depends, relation, ',')) {
      // "name[:arch] [(op version)] [| alternative]": the first alternative, by name.
      std::stringstream words(relation.substr(0, relation.find('|')));
      std::string name;
      words >> name;
      name = name.substr(0, name.find(':'));
      ASSERT_FALSE(name.empty()) << relation;
      int found = -1;
      std::string version = run_program({"dpkg-query", "-W", "-f=${Version}", name}, &found);
      if (found != 0 || version.empty()) {
        const auto op = relation.find_first_of("=>", relation.find('('));
        version = op == std::string::npos
                      ? "1"
                      : relation.substr(relation.find_first_not_of("=> ", op),
                                        relation.find(')') - relation.find_first_not_of("=> ", op));
      }
      std::ofstream(database / "info" / (name + ".list"));  // none of its files is here
      status << "Package: " << name << "\nStatus: install ok installed\nMaintainer: test\n"
             << "Architecture: all\nVersion: " << version
             << "\nDescription: stands for the host's package\n\n";
    }
  }

  std::string dpkg_query(const std::string& format) {
    return run_program({"dpkg-query", "--admindir=" + database.native(), "-W", "-f=" + format,
                        "quellon-office-desktop"});
  }

  fs::path system = root.path() / "system";
  fs::path database = system / "var" / "lib" / "dpkg";
};

// The package's helper installs the next signed package with dpkg, so the package database stays
// true: dpkg's own check finds nothing changed, and the shell starts again as the new version. A
// refused prompt first changes nothing in the system root, database included.
TEST_F(InstalledPackageUpdate, InstallsTheNextPackageThroughDpkg) {
  ASSERT_NO_FATAL_FAILURE(stand_in("exit 126\n"));
  shell->start();
  ASSERT_TRUE(server.wait_for_pages(1)) << shell->output();
  EXPECT_EQ(version(), QUELLON_SHELL_VERSION);
  const auto before = snapshot(system);
  start_install();
  std::string answer;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const Json& report : server.reports())
          if (report.contains("installAnswer")) answer = report["installAnswer"].dump();
        return !answer.empty();
      },
      60s));
  EXPECT_EQ(answer, Json(std::string(kFailed) + "Failed to move the new app into place").dump());
  EXPECT_EQ(snapshot(system), before);

  ASSERT_NO_FATAL_FAILURE(stand_in(grant()));
  start_install();
  ASSERT_TRUE(server.wait_for_pages(2, 120s)) << shell->output();
  EXPECT_EQ(version(), next);
  EXPECT_EQ(dpkg_query("${Version} ${Status}"), next + " install ok installed");
  int status = -1;
  const std::string changed = run_program(
      {"dpkg", "--root=" + system.native(), "--verify", "quellon-office-desktop"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(changed, "");
  int differs = -1;
  const std::string difference =
      run_program({"diff", "-r", "--no-dereference", app, published.application}, &differs);
  EXPECT_EQ(differs, 0) << difference;
  EXPECT_EQ(std::distance(fs::directory_iterator(app.parent_path()), fs::directory_iterator()), 1)
      << "a working directory stays beside the installation";
  EXPECT_TRUE(fs::is_empty(home / "tmp"));
}

#else

TEST(InstalledSystemUpdate, NeedsTheTestPki) {
  GTEST_SKIP() << "configure with QUELLON_TEST_PKI=ON (the debug preset) to test updates";
}

#endif

}  // namespace
}  // namespace quellon::e2e
