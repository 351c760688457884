/*
 * Hands the installer archives and programs it must turn down, then checks the error text and what
 * is left on disk. The first test runs a table of archives through install_archive against one
 * shared scratch tree and compares snapshots after each case. The second calls check_starts
 * directly on a script that hangs and follows the script's child through /proc. Because the cases
 * share one installed application, each of them relies on the earlier ones having left it whole.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "install_archive_builder.h"
#include "install_test_support.h"
#include "update/client/install.h"
#include "update/install/new_version_check.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every refused archive or new tree: the installation fails with a message naming the fault,
// nothing appears outside the extraction directory, the old application is whole and no working
// directory stays.
TEST(InstallRefusal, UnsafeOrUnreadableArchivesChangeNothing) {
  ScratchDir scratch;
  const fs::path outside = scratch.path() / "outside";
  const fs::path installed = scratch.path() / "apps" / "app";
  const fs::path temp = scratch.path() / "tmp";
  // Gives the hard link cases an existing target, and makes both a changed file and a new
  // neighbour show up in the snapshot of `outside`.
  write_text(outside / "sentinel", "untouched");
  write_text(installed / "bin" / "app", "old binary", fs::perms(0755));
  fs::create_directories(temp);
  // Taken once, before the first case, so every case is compared with the original state and not
  // with what the previous case left.
  const auto outside_before = snapshot(outside);
  const auto installed_before = snapshot(installed);

  const std::string link_out = outside.native();
  // Incompressible, so that half of the archive ends inside the file's data.
  std::string noise(20000, '\0');
  // A fixed seed gives the same bytes on each run, so the truncated case is cut at the same kind
  // of place each time.
  std::mt19937 random(3);
  for (auto& byte : noise) byte = static_cast<char>(random());
  // Whole as an archive, but without the required executable; only its first half is installed, in
  // the last case.
  const std::string valid = make_tar_gz({{"app/one", TarEntry::kFile, noise}});
  struct Case {
    std::string name;
    std::string archive;
    // A fragment is enough, since it is searched for inside the message: "runcated" matches both
    // "Truncated" and "truncated".
    std::string expected_in_error;
  };
  // Entry order matters in the link cases. The link is unpacked first, and the second entry then
  // uses it as a folder or as part of a hard link's target; in reverse order there would be no
  // link to go through yet.
  const Case cases[] = {
      {"dot-dot", make_tar_gz({{"app/../../outside/escaped", TarEntry::kFile, "x"}}),
       "refused archive entry app/../../outside/escaped: \"..\" in"},
      {"absolute path", make_tar_gz({{(outside / "escaped").native(), TarEntry::kFile, "x"}}),
       "absolute path"},
      {"write through absolute link",
       make_tar_gz({{"app/link", TarEntry::kSymlink, link_out},
                    {"app/link/escaped", TarEntry::kFile, "x"}}),
       "symbolic link"},
      {"write through relative link",
       make_tar_gz({{"app/link", TarEntry::kSymlink, "../../outside"},
                    {"app/link/escaped", TarEntry::kFile, "x"}}),
       "symbolic link"},
      {"create folders through a link",
       make_tar_gz({{"app/sub/link", TarEntry::kSymlink, link_out},
                    {"app/sub/link/deeper/escaped", TarEntry::kFile, "x"}}),
       "symbolic link"},
      {"hard link to an absolute path",
       make_tar_gz({{"app/hl", TarEntry::kHardLink, (outside / "sentinel").native()}}),
       "absolute path"},
      {"hard link with dot-dot",
       make_tar_gz({{"app/hl", TarEntry::kHardLink, "app/../../outside/sentinel"}}), "\"..\""},
      {"hard link through a link",
       make_tar_gz({{"app/link", TarEntry::kSymlink, link_out},
                    {"app/hl", TarEntry::kHardLink, "app/link/sentinel"}}),
       "symbolic link"},
      {"fifo", make_tar_gz({{"app/fifo", TarEntry::kFifo}}),
       "device files, FIFOs and sockets are not unpacked"},
      {"character device", make_tar_gz({{"app/null", TarEntry::kCharDevice}}),
       "device files, FIFOs and sockets are not unpacked"},
      {"no executable", make_tar_gz({{"app/readme", TarEntry::kFile, "x"}}),
       "the update has no quellon-office-desktop"},
      {"executable that nobody may run",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile, kStartingProgram, 0644}}),
       "the update's quellon-office-desktop is not an executable file"},
      {"executable is a link",
       make_tar_gz({{"app/real", TarEntry::kFile, kStartingProgram, 0755},
                    {"app/quellon-office-desktop", TarEntry::kSymlink, "real"}}),
       "the update's quellon-office-desktop is not an executable file"},
      // Found only once it is in place: the old application comes back.
      {"executable that cannot start",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile, "not a program", 0755}}),
       "the update's quellon-office-desktop cannot start: Exec format error"},
      {"script without its interpreter",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile, "#!/nonexistent/sh\n", 0755}}),
       "the update's quellon-office-desktop cannot start: No such file or directory"},
      // The dynamic loader runs, and stops: the program's main is never reached.
      {"program that needs a library that is not there",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile,
                     read_file(QUELLON_NEEDS_ABSENT_LIBRARY), 0755}}),
       "the update's quellon-office-desktop cannot start: quellon-office-desktop: error while "
       "loading shared libraries: libquellon_test_absent_library.so: cannot open shared object "
       "file: No such file or directory"},
      {"program that fails",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile,
                     "#!/bin/sh\necho 'no display' >&2\nexit 1\n", 0755}}),
       "the update's quellon-office-desktop cannot start: no display"},
      {"program that answers another version",
       make_tar_gz({{"app/quellon-office-desktop", TarEntry::kFile,
                     "#!/bin/sh\necho 'Quellon Office 0.1.5'\n", 0755}}),
       "the update's quellon-office-desktop cannot start: it answered \"Quellon Office 0.1.5\" "
       "instead of version 0.1.6"},
      {"not an archive", "plain text, not gzip", "Unrecognized archive format"},
      {"truncated", valid.substr(0, valid.size() / 2), "runcated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto installed_ok = install_archive(c.archive, {installed, temp, "", "false"});
    // Stops the whole test, because an archive that was accepted would have replaced the
    // application the remaining cases compare against.
    ASSERT_FALSE(installed_ok.ok());
    EXPECT_NE(installed_ok.error().find(c.expected_in_error), std::string::npos)
        << installed_ok.error();
    EXPECT_EQ(snapshot(outside), outside_before);
    EXPECT_EQ(snapshot(installed), installed_before);
    // Holds for archives refused while unpacking and also for programs refused after they were put
    // in place, where the old application had to be moved back first.
    EXPECT_TRUE(fs::is_empty(temp));
  }
}

// A program that never answers is ended with everything it started once the time limit passes.
TEST(InstallRefusal, StartCheckEndsAProgramThatDoesNotAnswerInTime) {
  ScratchDir scratch;
  const fs::path pid_file = scratch.path() / "child";
  // The script starts a background child, records its pid from `$!` and waits, so neither process
  // prints a version. The child sleeps for 600 seconds, far longer than the time limit and the
  // polling below together, so its disappearance means it was ended and did not just finish.
  write_text(scratch.path() / "hangs",
             "#!/bin/sh\nsleep 600 &\necho $! > '" + pid_file.native() + "'\nwait\n",
             fs::perms(0755));
  // O_PATH is enough because the directory only serves as the starting point for the name "hangs";
  // O_CLOEXEC keeps the descriptor out of the program once it is executed.
  const UniqueFd dir(open(scratch.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  // Long enough for the program to start its child on a busy machine.
  const auto started = check_starts(
      dir.get(), "hangs", {.version = "0.1.6", .time_limit = std::chrono::milliseconds(3000)});
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "it did not answer within 3000 ms");
  std::string child = read_file(pid_file);
  // Must stop the test here: pop_back on an empty string is undefined.
  ASSERT_FALSE(child.empty()) << "the program did not get to start its child";
  child.pop_back();  // the newline
  // A killed process takes a moment to die: wait until it is gone, or a zombie that whoever
  // inherited it has not reaped yet.
  const auto dead = [&] {
    // Reads as empty once the process is gone, which counts as dead below.
    const std::string state = read_file("/proc/" + child + "/stat");
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain some, hence the search for the last one. In "4242 (sleep) S 1" it is at index 11,
    // and 11 + 2 = 13 is the "S".
    return state.empty() || state.substr(state.rfind(')') + 2, 1) == "Z";
  };
  // Waits at most about 100 * 50 ms = 5 s, and stops as soon as the child is dead.
  for (int i = 0; i < 100 && !dead(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(dead()) << "the program's child outlived it: "
                      << read_file("/proc/" + child + "/stat");
}

}  // namespace
}  // namespace quellon::update
