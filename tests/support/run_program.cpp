/*
 * Opens the input file, passes its descriptor to quellon::run_program and copies the outcome into
 * a ProgramRun.
 */
#include "support/run_program.h"

#include <fcntl.h>

#include "common/posix.h"

namespace quellon::support {

ProgramRun run_program(const std::vector<std::string>& argv, const std::filesystem::path& input) {
  ProgramRun run;
  const UniqueFd in(open(input.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) {
    run.err = input.native() + ": " + os_error(errno);
    return run;
  }
  const auto outcome =
      quellon::run_program(argv, {.stdin_fd = in.get(), .output = &run.out, .errors = &run.err});
  // As with a failed open, status stays -1 and the reason takes the place of the error output.
  if (!outcome.ok()) {
    run.err = "cannot start " + argv.front() + ": " + outcome.error();
    return run;
  }
  run.status = outcome->status;
  return run;
}

}  // namespace quellon::support
