/*
 * Judges an unpacked new version first by its files and then by its behaviour. One check looks at
 * the type and mode of each expected program without running it; the other runs a program with
 * --version and compares the last line it prints with the expected version. Both find programs
 * through an open directory rather than a full path. The first problem found ends the check and
 * becomes the error text.
 */
#include "update/install/new_version_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace quellon::update {
namespace {

std::string_view trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

std::string_view last_line(std::string_view text) {
  // Trimming first keeps closing newlines from making the last line empty.
  text = trimmed(text);
  const size_t newline = text.rfind('\n');
  return newline == std::string_view::npos ? text : trimmed(text.substr(newline + 1));
}

}  // namespace

Status<> check_new_tree(int root, const std::vector<std::string>& executables) {
  constexpr mode_t kEveryoneMayRun = S_IXUSR | S_IXGRP | S_IXOTH;
  for (const std::string& name : executables) {
    struct stat st {};
    // Without following links, a symbolic link shows up as itself and fails the regular-file test
    // below.
    if (fstatat(root, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return fail("the update has no " + name);
    // All three execute bits are needed: 0755 passes, 0744 does not.
    if (!S_ISREG(st.st_mode) || (st.st_mode & kEveryoneMayRun) != kEveryoneMayRun)
      return fail("the update's " + name + " is not an executable file");
  }
  return Ok{};
}

Status<> check_starts(int dir, const std::string& name, const StartCheck& check) {
  const UniqueFd program(openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!program.valid()) return fail(os_error(errno));
  const std::vector<std::string> environment = {"PATH=/usr/local/bin:/usr/bin:/bin",
                                                "LC_ALL=C.UTF-8"};
  // Standard input is empty, so a program that reads it gets end of file instead of waiting.
  const UniqueFd nothing(open("/dev/null", O_RDONLY | O_CLOEXEC));
  std::string output;
  std::string errors;
  const RunOutcome outcome =
      QUELLON_TRY_VALUE(run_program({name, "--version"}, {.stdin_fd = nothing.get(),
                                                          .output = &output,
                                                          .errors = &errors,
                                                          .time_limit = check.time_limit,
                                                          .user = check.user,
                                                          .executable_fd = program.get(),
                                                          .environment = &environment}));
  if (outcome.timed_out)
    return fail("it did not answer within " + std::to_string(check.time_limit.count()) + " ms");
  // The program's own last error line is preferred; the status is reported only when it said
  // nothing.
  if (outcome.status != 0) {
    const std::string_view said = last_line(errors);
    if (!said.empty()) return fail(std::string(said));
    return fail(outcome.status < 0 ? std::string("it was ended by a signal")
                                   : "it ended with status " + std::to_string(outcome.status));
  }
  const std::string_view answer = last_line(output);
  // The space makes the version match as a whole word: for 1.2.0, "app 1.2.0" passes and "app
  // 11.2.0" fails.
  if (answer != check.version && !answer.ends_with(" " + check.version))
    return fail("it answered \"" + std::string(answer) + "\" instead of version " + check.version);
  return Ok{};
}

}  // namespace quellon::update
