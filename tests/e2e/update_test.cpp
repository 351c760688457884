// The update path through the real shell: the page checks and installs against a local HTTPS
// update server that holds this build's test certificate, archives are signed by the real
// minisign with this build's test key, the application directory is replaced and the process
// starts again from it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "harness/connect_proxy.h"
#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"
#include "harness/update_server.h"
#include "support/files.h"

namespace quellon::e2e {
namespace {

namespace fs = std::filesystem;

#ifdef QUELLON_TEST_SERVER_CERT

constexpr const char* kArchivePath = "/downloads/quellon-office-0.1.6.tar.gz";
const std::string kArchiveUrl = std::string(kUpdateServerOrigin) + kArchivePath;
constexpr const char* kFailed = "بررسی یا نصب به\u200Cروزرسانی ممکن نشد: ";
// The launcher, which users start and a restart after an update starts, and the shell it starts.
constexpr const char* kExecutable = "quellon-office-desktop";
constexpr const char* kShell = "quellon-office-desktop-shell";
constexpr const char* kHelper = "quellon-update-helper";
constexpr const char* kSocketName = "com_quellon_officedesktop_si.sock";
// What the new programs must answer to the installer's start check.
constexpr const char* kAnswersVersion =
    "[ \"$1\" = --version ] && { echo 'Quellon Office 0.1.6'; exit 0; }\n";

using quellon::support::read_file;

void write_file(const fs::path& path, const std::string& text, fs::perms perms = {}) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (perms != fs::perms{}) fs::permissions(path, perms);
}

std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (char c : path.native()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// Runs a tool that must succeed; its standard output.
std::string run_ok(const std::vector<std::string>& argv) {
  int status = -1;
  std::string out = run_program(argv, &status);
  EXPECT_EQ(status, 0) << argv.front();
  return out;
}

// Every entry below `root`: relative path -> kind and content.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).native();
    if (entry.is_symlink())
      tree[name] = "link " + fs::read_symlink(entry.path()).native();
    else if (entry.is_directory())
      tree[name] = "dir";
    else
      tree[name] = "file " + read_file(entry.path());
  }
  return tree;
}

std::string platform_key() {
  utsname name{};
  uname(&name);
  return std::string("linux-") + name.machine;
}

// A static manifest offering `version` with an entry for this machine.
std::string manifest(const std::string& version, const std::string& signature) {
  Json platforms = Json::object();
  platforms[platform_key() + "-app"] = {{"url", kArchiveUrl}, {"signature", signature}};
  return Json{{"version", version}, {"platforms", platforms}}.dump();
}

class Update : public ::testing::Test {
 protected:
  // The application directory the shell runs from: a copy of the built launcher, shell and
  // helper. The installed location is the directory of the running executable, so this copy is
  // what an update replaces.
  static fs::path make_application(const fs::path& folder) {
    const fs::path app = folder / "Quellon Office";
    fs::create_directories(app);
    for (const auto& [from, name] :
         {std::pair{QUELLON_LAUNCHER_BINARY, kExecutable}, std::pair{QUELLON_SHELL_BINARY, kShell},
          std::pair{QUELLON_UPDATE_HELPER, kHelper}}) {
      fs::copy_file(from, app / name);
      fs::permissions(app / name, fs::perms(0755));
    }
    return app;
  }

  // A shell with its own temporary directory (where the installer works), started as `binary`.
  static ShellProcess::Options shell_options(const TempDir& root, const fs::path& binary) {
    fs::create_directories(root.path() / "tmp");
    return {.env = {{"TMPDIR", (root.path() / "tmp").native()}},
            .binary = binary.native(),
            .root = root.path()};
  }

  // The published build, as a folder named like a release: the new launcher `executable` (a
  // script, which the restart runs; it answers the installer's --version before its own lines), a
  // shell that starts, the helper and some payload.
  fs::path make_release(const std::string& executable) {
    const fs::path top = work.path() / "release" / "quellon-office-0.1.6";
    const std::string shebang = "#!/bin/sh\n";
    write_file(top / kExecutable,
               executable.starts_with(shebang)
                   ? shebang + kAnswersVersion + executable.substr(shebang.size())
                   : executable,
               fs::perms(0755));
    write_file(top / kShell, "#!/bin/sh\n" + std::string(kAnswersVersion), fs::perms(0755));
    fs::copy_file(QUELLON_UPDATE_HELPER, top / kHelper, fs::copy_options::overwrite_existing);
    std::string payload(300 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : payload) c = static_cast<char>(random());
    write_file(top / "lib" / "payload.bin", payload);
    return top;
  }

  // Packs `top` with tar as a gzip-compressed archive; `extra` goes before the folder (options
  // that rewrite member names).
  fs::path pack(const fs::path& top, const std::string& name,
                const std::vector<std::string>& extra = {}) {
    const fs::path archive = work.path() / name;
    std::vector<std::string> argv = {"tar", "-czf", archive.native()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-C", top.parent_path().native(), top.filename().native()});
    run_ok(argv);
    return archive;
  }

  // The manifest's signature: base64 of the file that `minisign -S` writes for the archive.
  static std::string sign(const fs::path& archive, const std::string& signed_version) {
    const fs::path signature = archive.native() + ".minisig";
    run_ok({QUELLON_MINISIGN_PROGRAM, "-S", "-s", QUELLON_TEST_UPDATER_SECRET_KEY, "-m", archive,
            "-x", signature, "-t", "timestamp:1736928300\tversion:" + signed_version});
    // "RU" opens the base64 of algorithm "ED": the archive's BLAKE2b-512 digest is what is signed.
    EXPECT_NE(read_file(signature).find("\nRU"), std::string::npos) << "not pre-hashed";
    return run_ok({"base64", "-w0", signature});
  }

  void publish(const std::string& version, const fs::path& archive, bool chunked = false) {
    updates.answer(kUpdateManifestPath, {200, manifest(version, sign(archive, version))});
    updates.answer(kArchivePath, {200, read_file(archive), chunked});
  }

  void start(ShellProcess& shell) {
    shell.start();
    ASSERT_TRUE(server.wait_for_pages(++pages)) << shell.output();
    server.eval(R"(
      window.progress = [];
      await QuellonDesktop.listen('desktop-update-progress', (e) => window.progress.push(e.payload));)");
  }

  // install-update for `version` when it is expected to fail: the page's rejection text.
  std::string install_failure(const std::string& version) {
    server.eval("window.progress = [];");
    auto outcome =
        server.run("return await QuellonDesktop.invoke('install-update', {expectedVersion: '" +
                       version + "'});",
                   30s);
    if (!outcome) return "<no answer>";
    EXPECT_FALSE(outcome->ok) << outcome->value.dump();
    return outcome->value.is_string() ? outcome->value.get<std::string>() : outcome->value.dump();
  }

  TempDir work;
  PageServer server;
  UpdateServer updates;
  int pages = 0;
};

TEST_F(Update, CheckAnswersWhatTheEndpointOffers) {
  ShellProcess shell;
  ASSERT_NO_FATAL_FAILURE(start(shell));
  const std::string key = platform_key();
  const std::string entry = R"({"url": ")" + kArchiveUrl + R"(", "signature": "c2ln"})";
  struct Case {
    const char* name;
    UpdateServer::Answer manifest;
    bool ok;
    std::string expected;  // the answer as JSON text, or the rejection text
  } cases[] = {
      {"offer",
       {200, R"({"version": "v0.1.6", "notes": "Faster start",)"
             R"( "pub_date": "2025-01-15T18:05:00.250+03:30", "platforms": {")" +
                 key + "-app\": " + entry + "}}"},
       true,
       R"({"currentVersion":"0.1.5","version":"0.1.6","notes":"Faster start",)"
       R"("date":"2025-01-15 18:05:00.25 +03:30:00","target":"linux"})"},
      {"no content", {204, ""}, true, "null"},
      {"server error",
       {500, "oops"},
       false,
       std::string(kFailed) + "Could not fetch a valid release JSON from the remote"},
      {"no entry for this machine",
       {200, R"({"version": "0.1.6", "platforms": {"darwin-aarch64": )" + entry + "}}"},
       false,
       std::string(kFailed) + "None of the fallback platforms `[\"" + key + "-app\", \"" + key +
           "\"]` were found in the response `platforms` object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updates.answer(kUpdateManifestPath, c.manifest);
    auto outcome = server.run("return await QuellonDesktop.invoke('check-for-update');");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ok, c.ok);
    EXPECT_EQ(c.ok ? outcome->value.dump() : outcome->value.get<std::string>(), c.expected);
  }
  EXPECT_EQ(updates.hits(kUpdateManifestPath), 4);
}

// With and without a Content-Length: the page hears every received piece in order, the
// application directory is replaced, and the process starts again from it once the exit hooks
// have run.
TEST_F(Update, InstallReplacesTheApplicationAndRestartsFromIt) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
    TempDir root;
    const fs::path app = make_application(root.path() / "opt");
    ShellProcess shell(shell_options(root, app / kExecutable));
    const fs::path marker = root.path() / "restarted.txt";
    const fs::path release = make_release(
        "#!/bin/sh\n{\n  echo \"pid=$$\"\n  echo \"exe=$0\"\n  [ -e " +
        quoted(shell.runtime_dir() / kSocketName) +
        " ] && echo socket=present || echo socket=gone\n  [ -e " +
        quoted(shell.config_dir() / ".window-state.json") +
        " ] && echo window_state=saved || echo window_state=missing\n  echo \"previous=$" +
        "QUELLON_PREVIOUS_VERSION_DIR\"\n} > " + quoted(marker) + "\n");
    const fs::path archive = pack(release, "release.tar.gz");
    const std::uint64_t archive_size = fs::file_size(archive);
    publish("0.1.6", archive, chunked);

    // The installer's last step, touch, waits here until the test lets it go, so that the state
    // between installation and restart can be seen while the page is still there.
    const fs::path touched = root.path() / "touched.txt";
    const fs::path go = root.path() / "go";
    write_file(shell.bin_dir() / "touch",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + quoted(touched) + ".part && mv " +
                   quoted(touched) + ".part " + quoted(touched) +
                   "\nfor i in $(seq 600); do [ -e " + quoted(go) +
                   " ] && break; sleep 0.05; done\nexec /usr/bin/touch \"$@\"\n",
               fs::perms(0755));

    ASSERT_NO_FATAL_FAILURE(start(shell));
    const pid_t pid = shell.pid();
    const auto old_app = snapshot(app);
    server.eval(R"(
      QuellonDesktop.invoke('install-update', {expectedVersion: '0.1.6'})
        .then((v) => report({installAnswer: v}), (e) => report({installAnswer: e}));)");
    ASSERT_TRUE(wait_until([&] { return fs::exists(touched); }, 60s)) << shell.output();

    // Installed, not yet restarted.
    EXPECT_EQ(read_file(touched), app.native() + "\n");
    EXPECT_EQ(snapshot(app), snapshot(release));
    EXPECT_TRUE(fs::exists(shell.runtime_dir() / kSocketName));
    const Json progress = server.eval("return window.progress;");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().dump().rfind("{\"downloaded\":", 0), 0u) << progress.dump();
    std::uint64_t last = 0;
    for (const Json& event : progress) {
      ASSERT_EQ(event.size(), 2u) << event.dump();
      EXPECT_GT(event["downloaded"].get<std::uint64_t>(), last) << progress.dump();
      last = event["downloaded"].get<std::uint64_t>();
      EXPECT_EQ(event["total"], chunked ? Json(nullptr) : Json(archive_size));
    }
    EXPECT_EQ(last, archive_size);
    const auto installed_time = fs::last_write_time(app);

    write_file(go, "");
    ASSERT_EQ(shell.wait_exit(30s), 0) << shell.output();
    // The same process, now running the new executable from the installed location, after the
    // exit hooks removed the socket and saved the window state. The old application waits in the
    // one working directory, which the new process is told to remove once it runs.
    const std::string ran = read_file(marker);
    const std::string previous_line =
        "\nprevious=" + (root.path() / "tmp").native() + "/quellon-update-";
    EXPECT_EQ(ran.substr(0, ran.find("\nprevious=")), "pid=" + std::to_string(pid) +
                                                          "\nexe=" + (app / kExecutable).native() +
                                                          "\nsocket=gone\nwindow_state=saved");
    ASSERT_NE(ran.find(previous_line), std::string::npos) << ran;
    const fs::path previous =
        ran.substr(ran.find("previous=") + 9, ran.size() - ran.find("previous=") - 10);
    EXPECT_EQ(snapshot(previous / "new"), old_app);
    EXPECT_GT(fs::last_write_time(app), installed_time) << "touched after the swap";
    for (const Json& report : server.reports())
      EXPECT_FALSE(report.contains("installAnswer")) << "a successful install never answers";
  }
}

// Every failure is reported to the page, leaves the old application whole and writes nothing
// outside the working directories; the shell keeps running.
TEST_F(Update, FailedInstallsLeaveTheOldApplicationWhole) {
  TempDir root;
  const fs::path app = make_application(root.path() / "opt");
  ShellProcess shell(shell_options(root, app / kExecutable));
  const fs::path outside = root.path() / "outside";
  fs::create_directories(outside);

  const fs::path release = make_release("#!/bin/sh\nexit 0\n");
  const std::string payload = "^quellon-office-0.1.6/lib/payload.bin$";
  const fs::path good = pack(release, "good.tar.gz");
  const fs::path parent_entry =
      pack(release, "parent.tar.gz",
           {"-P", "--transform=s," + payload + ",quellon-office-0.1.6/../../escaped,"});
  const fs::path absolute_entry =
      pack(release, "absolute.tar.gz",
           {"-P", "--transform=s," + payload + "," + (outside / "absolute").native() + ","});
  // A link to a folder outside, then a file through it: two tar runs, one archive.
  const fs::path linked = work.path() / "linked";
  fs::create_directories(linked / "first" / "top");
  fs::create_symlink(outside, linked / "first" / "top" / "link");
  write_file(linked / "second" / "top" / "link" / "planted", "through the link");
  const fs::path through_link = work.path() / "through-link.tar";
  run_ok({"tar", "-cf", through_link, "-C", linked / "first", "top"});
  run_ok({"tar", "-rf", through_link, "-C", linked / "second", "top/link/planted"});
  run_ok({"gzip", "-n", through_link});

  fs::copy_file(QUELLON_NEEDS_ABSENT_LIBRARY, release / kShell,
                fs::copy_options::overwrite_existing);
  const fs::path needs_absent_library = pack(release, "needs-absent-library.tar.gz");
  write_file(release / kShell, "#!/bin/sh\n" + std::string(kAnswersVersion), fs::perms(0755));
  const fs::path cannot_start = pack(make_release("#!/nonexistent/sh\n"), "cannot-start.tar.gz");
  fs::remove(release / kExecutable);
  const fs::path without_executable = pack(release, "no-executable.tar.gz");
  write_file(release / kExecutable, "#!/bin/sh\nexit 0\n", fs::perms(0755));
  fs::remove(release / kShell);
  const fs::path without_shell = pack(release, "no-shell.tar.gz");

  ASSERT_NO_FATAL_FAILURE(start(shell));
  const auto old_app = snapshot(app);
  struct Case {
    const char* name;
    std::function<void()> publish;
    std::string expected;  // the whole rejection text, or its start when it ends in "..."
    int archive_requests;
    bool progress;  // pieces of the archive arrived
  } cases[] = {
      {"download refused",
       [&] {
         publish("0.1.6", good);
         updates.answer(kArchivePath, {403, "no"});
       },
       std::string(kFailed) + "`Download request failed with status: 403 Forbidden`", 1, false},
      // Half the announced archive, then the connection is closed.
      {"connection cut midway",
       [&] {
         publish("0.1.6", good);
         updates.answer(kArchivePath, {200, read_file(good), false, true});
       },
       std::string(kFailed) + "transfer closed with " +
           std::to_string(fs::file_size(good) - fs::file_size(good) / 2) +
           " bytes remaining to read",
       1, true},
      {"version changed", [&] { publish("0.1.7", good); },
       std::string(kFailed) + "اطلاعات نسخه تغییر کرده است؛ دوباره بررسی کنید", 0, false},
      {"entry with ..", [&] { publish("0.1.6", parent_entry); },
       std::string(kFailed) + "refused archive entry quellon-office-0.1.6/../../escaped...", 1,
       true},
      {"absolute entry", [&] { publish("0.1.6", absolute_entry); },
       std::string(kFailed) + "refused archive entry " + (outside / "absolute").native() + "...", 1,
       true},
      {"entry through a link", [&] { publish("0.1.6", through_link.native() + ".gz"); },
       std::string(kFailed) + "refused archive entry top/link/planted...", 1, true},
      {"no executable", [&] { publish("0.1.6", without_executable); },
       std::string(kFailed) + "the update has no quellon-office-desktop", 1, true},
      {"no shell", [&] { publish("0.1.6", without_shell); },
       std::string(kFailed) + "the update has no quellon-office-desktop-shell", 1, true},
      // Found once it is in place: the old application comes back.
      {"executable that cannot start", [&] { publish("0.1.6", cannot_start); },
       std::string(kFailed) +
           "the update's quellon-office-desktop cannot start: No such file or directory",
       1, true},
      // The loader runs and stops before the shell's main: found by running it, as the user.
      {"shell that needs a library that is not there",
       [&] { publish("0.1.6", needs_absent_library); },
       std::string(kFailed) +
           "the update's quellon-office-desktop-shell cannot start: quellon-office-desktop-shell: "
           "error while loading shared libraries: libquellon_test_absent_library.so: cannot open "
           "shared object file: No such file or directory",
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.publish();
    const int requests = updates.hits(kArchivePath);
    const std::string message = install_failure("0.1.6");
    if (c.expected.ends_with("...")) {
      const std::string start = c.expected.substr(0, c.expected.size() - 3);
      EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    } else {
      EXPECT_EQ(message, c.expected);
    }
    EXPECT_EQ(updates.hits(kArchivePath), requests + c.archive_requests);
    EXPECT_EQ(server.eval("return window.progress.length > 0;"), c.progress);
    EXPECT_EQ(snapshot(app), old_app);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(root.path() / "escaped"));
    EXPECT_TRUE(fs::is_empty(root.path() / "tmp")) << "working directories are left behind";
    EXPECT_TRUE(shell.running());
  }
}

// A FUSE file system over a folder (bindfs, or one of the test's own) that, like FAT and many
// network file systems, knows no renameat2 flags: the installer cannot exchange the two
// directories there and moves them.
class VolumeWithoutExchange {
 public:
  // Mounts `program` <folder>/under <folder>/volume `arguments`...
  explicit VolumeWithoutExchange(const fs::path& folder,
                                 const std::vector<std::string>& program = {"bindfs"},
                                 const std::vector<std::string>& arguments = {})
      : path_(folder / "volume") {
    fs::create_directories(folder / "under");
    fs::create_directories(path_);
    std::vector<std::string> argv = program;
    argv.insert(argv.end(), {(folder / "under").native(), path_.native()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    int status = -1;
    const std::string said = run_program(argv, &status);
    mounted_ = status == 0;
    EXPECT_TRUE(mounted_) << argv.front() << ": " << said;
  }
  ~VolumeWithoutExchange() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const fs::path& path() const { return path_; }

  // The kernel refuses to exchange two directories here, so the test cannot pass on a file
  // system that exchanges.
  ::testing::AssertionResult cannot_exchange() const {
    fs::create_directories(path_ / "a");
    fs::create_directories(path_ / "b");
    const int exchanged = renameat2(AT_FDCWD, (path_ / "a").c_str(), AT_FDCWD,
                                    (path_ / "b").c_str(), RENAME_EXCHANGE);
    const int error = errno;
    fs::remove(path_ / "a");
    fs::remove(path_ / "b");
    if (exchanged == 0) return ::testing::AssertionFailure() << "this file system exchanges";
    if (error != EINVAL) return ::testing::AssertionFailure() << "exchange: " << strerror(error);
    return ::testing::AssertionSuccess();
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Where directories cannot be exchanged, the old application moves aside and the new one into its
// place. When the new executable cannot start, both moves are undone and the old application is
// back, whole; else the new one runs and the old one waits in the working directory.
TEST_F(Update, WithoutExchangeTheApplicationMovesAsideAndBack) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system";
  TempDir root;
  VolumeWithoutExchange volume(root.path());
  ASSERT_TRUE(volume.mounted());
  ASSERT_TRUE(volume.cannot_exchange());

  // The temporary directory is on another file system: the installer works beside the
  // application, on the volume.
  const fs::path folder = volume.path() / "opt";
  const fs::path app = make_application(folder);
  ShellProcess shell(shell_options(root, app / kExecutable));
  const fs::path marker = root.path() / "restarted.txt";
  const fs::path cannot_start = pack(make_release("#!/nonexistent/sh\n"), "cannot-start.tar.gz");
  const fs::path release =
      make_release("#!/bin/sh\necho \"$QUELLON_PREVIOUS_VERSION_DIR\" > " + quoted(marker) + "\n");
  const fs::path good = pack(release, "good.tar.gz");
  ASSERT_NO_FATAL_FAILURE(start(shell));
  const auto old_app = snapshot(app);

  publish("0.1.6", cannot_start);
  EXPECT_EQ(install_failure("0.1.6"),
            std::string(kFailed) +
                "the update's quellon-office-desktop cannot start: No such file or directory");
  EXPECT_EQ(snapshot(app), old_app);
  EXPECT_EQ(snapshot(folder).size(), old_app.size() + 1) << "a working directory is left behind";
  EXPECT_TRUE(shell.running());

  publish("0.1.6", good);
  server.eval("QuellonDesktop.invoke('install-update', {expectedVersion: '0.1.6'});");
  ASSERT_EQ(shell.wait_exit(60s), 0) << shell.output();
  EXPECT_EQ(snapshot(app), snapshot(release));
  std::string previous = read_file(marker);
  ASSERT_FALSE(previous.empty());
  previous.pop_back();
  EXPECT_EQ(fs::path(previous).parent_path(), folder);
  EXPECT_EQ(snapshot(fs::path(previous) / "previous"), old_app);
}

// Where the old application has moved aside and the new one cannot take its place, the old one
// goes back, whole. When something else took the place meanwhile, the old application is kept
// beside it under its previous-version name and the page is told where.
TEST_F(Update, WithoutExchangeARefusedSecondMoveBringsTheOldApplicationBack) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system";
  TempDir root;
  const fs::path occupy = root.path() / "occupy-on-refusal";
  VolumeWithoutExchange volume(root.path(), {QUELLON_MOVE_REFUSING_FS}, {occupy.native()});
  ASSERT_TRUE(volume.mounted());
  ASSERT_TRUE(volume.cannot_exchange());

  const fs::path folder = volume.path() / "opt";
  const fs::path app = make_application(folder);
  const fs::path kept = folder / "Quellon Office (previous version)";
  ShellProcess shell(shell_options(root, app / kExecutable));
  publish("0.1.6", pack(make_release("#!/bin/sh\nexit 0\n"), "good.tar.gz"));
  ASSERT_NO_FATAL_FAILURE(start(shell));
  const auto old_app = snapshot(app);
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  };

  EXPECT_EQ(install_failure("0.1.6"), std::string(kFailed) + "Input/output error");
  EXPECT_EQ(snapshot(app), old_app);
  EXPECT_EQ(entries(), std::set<std::string>{app.filename()}) << "a working directory is left";
  EXPECT_TRUE(shell.running());

  write_file(occupy, "");
  EXPECT_EQ(install_failure("0.1.6"),
            std::string(kFailed) +
                "failed to install the update and to restore the previous app, which was left at " +
                kept.native());
  EXPECT_EQ(snapshot(kept), old_app);
  EXPECT_EQ(read_file(app), "occupied\n");
  EXPECT_EQ(entries(), (std::set<std::string>{app.filename(), kept.filename()}))
      << "a working directory is left";
  EXPECT_TRUE(shell.running());
}

// Quit while the archive is on its way (the server holds it): the transfer is cancelled, its task
// joined, and its late failure goes nowhere; the shell exits 0 and the application is untouched.
TEST_F(Update, QuitDuringADownloadExitsCleanly) {
  TempDir root;
  const fs::path app = make_application(root.path() / "opt");
  ShellProcess shell(shell_options(root, app / kExecutable));
  publish("0.1.6", pack(make_release("#!/bin/sh\nexit 0\n"), "good.tar.gz"));
  updates.hold(kArchivePath);
  ASSERT_NO_FATAL_FAILURE(start(shell));
  const auto old_app = snapshot(app);

  server.eval(
      "QuellonDesktop.invoke('install-update', {expectedVersion: '0.1.6'})"
      ".catch(() => {});");
  ASSERT_TRUE(wait_until([&] { return updates.hits(kArchivePath) == 1; })) << shell.output();
  (void)server.run("QuellonDesktop.invoke('quit-application');", 3s);
  EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  updates.release(kArchivePath);
  const std::string output = shell.output();
  for (const char* fault : {"CRITICAL", "AddressSanitizer", "runtime error", "terminate"})
    EXPECT_EQ(output.find(fault), std::string::npos) << output;
  EXPECT_EQ(snapshot(app), old_app);
}

// Proxies: the one the proxy variables name (with credentials the proxy insists on), and the one
// the desktop's settings name (GNOME's, read by GIO's resolver as the engine reads it). The check
// and the download both go through it; the archive is no archive, so nothing is installed.
TEST_F(Update, RequestsGoThroughTheSystemsProxy) {
  const fs::path schemas = work.path() / "schemas";
  fs::create_directories(schemas);
  for (const char* file : {"org.gnome.system.proxy.gschema.xml", "org.gnome.desktop.enums.xml"})
    fs::copy_file(fs::path("/usr/share/glib-2.0/schemas") / file, schemas / file);
  ConnectProxy with_credentials("user:s3cret");
  ConnectProxy from_settings;
  write_file(schemas / "90_test.gschema.override",
             "[org.gnome.system.proxy]\nmode='manual'\nignore-hosts=@as []\n"
             "[org.gnome.system.proxy.https]\nhost='127.0.0.1'\nport=" +
                 std::to_string(from_settings.port()) + "\n");
  run_ok({"glib-compile-schemas", schemas.native()});

  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const ConnectProxy& proxy;
  } cases[] = {
      {"https_proxy",
       {{"https_proxy", "http://user:s3cret@127.0.0.1:" + std::to_string(with_credentials.port())}},
       with_credentials},
      {"GNOME settings",
       {{"XDG_CURRENT_DESKTOP", "GNOME"},
        {"GSETTINGS_BACKEND", "memory"},
        {"GSETTINGS_SCHEMA_DIR", schemas.native()}},
       from_settings},
  };
  updates.answer(kUpdateManifestPath, {200, manifest("0.1.6", "c2ln")});
  updates.answer(kArchivePath, {200, "not an archive"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellProcess shell({.env = c.env, .binary = {}, .root = {}});
    ASSERT_NO_FATAL_FAILURE(start(shell));
    const int archive_hits = updates.hits(kArchivePath);
    EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('check-for-update')).version;"),
              "0.1.6");
    EXPECT_NE(install_failure("0.1.6"), "<no answer>");
    EXPECT_EQ(updates.hits(kArchivePath), archive_hits + 1);
    // The check, the check before installing, and the download.
    EXPECT_EQ(c.proxy.tunnels(), std::vector<std::string>(3, "localhost:3443")) << shell.output();
    (void)server.run("QuellonDesktop.invoke('quit-application');", 3s);
    EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  }
  // curl asks without credentials first, as for any proxy, then answers the challenge.
  EXPECT_GE(with_credentials.refused(), 1);
  EXPECT_EQ(from_settings.refused(), 0);
}

// A server that takes the connection and stays silent: the check fails with the client's text
// instead of leaving the page's promise pending, whether the silence is the proxy's (no tunnel:
// the connection is never made) or the update server's (no answer to the request).
TEST_F(Update, ASilentPeerFailsTheCheck) {
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(silent, 8), 0);  // the kernel accepts; nobody answers
  socklen_t length = sizeof address;
  ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string silent_proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  updates.answer(kUpdateManifestPath, {200, manifest("0.1.6", "c2ln")});
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* text;
  } cases[] = {
      {"silent proxy", {{"https_proxy", silent_proxy}}, "Proxy CONNECT aborted due to timeout"},
      {"silent server", {{"G_MESSAGES_DEBUG", "quellon-update"}}, "Operation too slow"},
  };
  updates.hold(kUpdateManifestPath);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellProcess shell({.env = c.env, .binary = {}, .root = {}});
    ASSERT_NO_FATAL_FAILURE(start(shell));
    // The client gives up after 30 s (proxy) and 60 s (server); waiting well beyond that fails
    // only a check that never settles, also on a loaded machine.
    auto outcome = server.run("return await QuellonDesktop.invoke('check-for-update');", 150s);
    ASSERT_TRUE(outcome) << "the check is still pending after 150 s\n" << shell.output();
    EXPECT_FALSE(outcome->ok);
    const std::string text = outcome->value.is_string() ? outcome->value.get<std::string>() : "";
    EXPECT_TRUE(text.starts_with(kFailed)) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    (void)server.run("QuellonDesktop.invoke('quit-application');", 3s);
    EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
  }
  updates.release(kUpdateManifestPath);
  ::close(silent);
}

// A folder the user may not write and an elevation that is refused (pkexec's status when the
// authentication is dismissed): the old application stays as it was.
TEST_F(Update, UnwritableFolderWithoutElevationKeepsTheOldApplication) {
  TempDir root;
  const fs::path locked = root.path() / "locked";
  const fs::path app = make_application(locked);
  fs::path binary = app / kExecutable;
  if (geteuid() == 0) {
    // Root without the capabilities that override file permissions meets the folder's mode
    // bits as its owner would, which here allow no writing.
    binary = root.path() / "run-unprivileged";
    write_file(binary,
               "#!/bin/sh\nexec setpriv --bounding-set -dac_override,-dac_read_search,-fowner -- " +
                   quoted(app / kExecutable) + "\n",
               fs::perms(0755));
  }
  ShellProcess shell(shell_options(root, binary));
  const fs::path elevation = root.path() / "pkexec.txt";
  write_file(shell.bin_dir() / "pkexec",
             "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + quoted(elevation) + "\nexit 126\n",
             fs::perms(0755));
  publish("0.1.6", pack(make_release("#!/bin/sh\nexit 0\n"), "release.tar.gz"));
  fs::permissions(locked, fs::perms(0555));

  ASSERT_NO_FATAL_FAILURE(start(shell));
  const auto old_app = snapshot(app);
  EXPECT_EQ(install_failure("0.1.6"),
            std::string(kFailed) + "Failed to move the new app into place");
  // No shell: the installation's own helper, with what it verifies the archive against.
  const std::string asked = read_file(elevation);
  EXPECT_EQ(asked.rfind((app / kHelper).native() + "\n", 0), 0u) << asked;
  EXPECT_TRUE(asked.ends_with("\n0.1.6\n")) << asked;
  EXPECT_EQ(snapshot(app), old_app);
  EXPECT_TRUE(fs::is_empty(root.path() / "tmp")) << "working directories are left behind";
  EXPECT_TRUE(shell.running());
  fs::permissions(locked, fs::perms(0755));
}

// Quit, from the page and by SIGTERM, while the elevation prompt waits: the prompt's process
// group is ended, the shell exits with 0 (a restart would replace the process instead), nothing is
// installed and nothing runs on. The bound is a hang's, not a speed measurement: the shell allows
// the prompt one second after SIGTERM before it kills the group.
TEST_F(Update, QuitWhileTheElevationPromptWaitsAbandonsTheInstall) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "quit-application");
    TempDir root;
    const fs::path locked = root.path() / "locked";
    const fs::path app = make_application(locked);
    fs::path binary = app / kExecutable;
    if (geteuid() == 0) {
      binary = root.path() / "run-unprivileged";
      write_file(binary,
                 "#!/bin/sh\nexec setpriv --bounding-set -dac_override,-dac_read_search,-fowner "
                 "-- " +
                     quoted(app / kExecutable) + "\n",
                 fs::perms(0755));
    }
    ShellProcess shell(shell_options(root, binary));
    // The prompt: its own pid and its child's, then it waits; were it granted, it would say so.
    const fs::path pids = root.path() / "prompt-pids";
    const fs::path granted = root.path() / "granted";
    write_file(shell.bin_dir() / "pkexec",
               "#!/bin/sh\nsleep 600 &\necho \"$$ $!\" > " + quoted(pids) + ".part\nmv " +
                   quoted(pids) + ".part " + quoted(pids) + "\nwait\ntouch " + quoted(granted) +
                   "\n",
               fs::perms(0755));
    publish("0.1.6", pack(make_release("#!/bin/sh\nexit 0\n"), "release.tar.gz"));
    fs::permissions(locked, fs::perms(0555));

    ASSERT_NO_FATAL_FAILURE(start(shell));
    const auto old_app = snapshot(app);
    server.eval(
        "QuellonDesktop.invoke('install-update', {expectedVersion: '0.1.6'}).catch(() => {});");
    ASSERT_TRUE(wait_until([&] { return fs::exists(pids); }, 60s)) << shell.output();
    if (by_signal)
      ASSERT_EQ(kill(shell.pid(), SIGTERM), 0);
    else
      (void)server.run("QuellonDesktop.invoke('quit-application');", 3s);
    EXPECT_EQ(shell.wait_exit(10s), 0) << shell.output();

    std::istringstream prompt(read_file(pids));
    pid_t prompt_pid = 0;
    pid_t child_pid = 0;
    prompt >> prompt_pid >> child_pid;
    EXPECT_TRUE(wait_until([&] { return kill(prompt_pid, 0) != 0 && kill(child_pid, 0) != 0; }, 5s))
        << "the prompt's process group is still there";
    EXPECT_FALSE(fs::exists(granted));
    EXPECT_EQ(snapshot(app), old_app);
    EXPECT_FALSE(server.wait_for_pages(pages + 1, 2s)) << "the shell started again";
    fs::permissions(locked, fs::perms(0755));
  }
}

#else

TEST(Update, NeedsTheTestPki) {
  GTEST_SKIP() << "configure with QUELLON_TEST_PKI=ON (the debug preset) to test updates";
}

#endif

}  // namespace
}  // namespace quellon::e2e
