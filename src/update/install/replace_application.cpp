#include "update/install/replace_application.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "common/posix.h"
#include "update/install/archive_extract.h"
#include "update/install/new_version_check.h"

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool exchange(const fs::path& a, const fs::path& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Moves without replacing anything already at `to`.
bool move_no_replace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;  // the file system cannot refuse to replace by itself
  return !entry_exists(to) && rename(from.c_str(), to.c_str()) == 0;
}

// The working directory: removed when the installation fails, unless it holds the old
// application that could not be put back; handed to the caller on success.
struct WorkingDirectory {
  fs::path path;
  bool keep = false;

  ~WorkingDirectory() {
    std::error_code ignored;
    if (!path.empty() && !keep) fs::remove_all(path, ignored);
  }
};

// After a failed replacement that could not put the old application back: while it is whole at
// `backup`, keep it under a recognisable name and say where it is. Whatever holds the installed
// location now (the update, or something that took the place meanwhile) is not the old one.
ReplaceFailure recover(const std::string& error, const ReplaceRequest& request,
                       const fs::path& backup, WorkingDirectory& work) {
  if (!entry_exists(backup)) return {error};
  const std::string name = previous_version_name(request.installed);
  for (const fs::path& folder : request.keep_folders) {
    if (folder.empty()) continue;
    const fs::path kept = folder / name;
    if (move_no_replace(backup, kept)) return {std::string(kLeftAtMessage) + kept.native()};
  }
  work.keep = true;
  return {std::string(kLeftAtMessage) + backup.native()};
}

// "the update's <name> cannot start: <reason>" for the first of `executables` that does not.
Status<> check_all_start(const fs::path& installed, const std::vector<std::string>& executables) {
  for (const std::string& name : executables) {
    if (auto starts = check_starts(installed / name); !starts.ok())
      return fail("the update's " + name + " cannot start: " + starts.error());
  }
  return Ok{};
}

}  // namespace

std::string previous_version_name(const fs::path& installed_location) {
  const fs::path name = installed_location.filename();
  std::string result = name.stem().native() + " (previous version)";
  if (name.has_extension()) result += name.extension().native();
  return result;
}

Result<fs::path, ReplaceFailure> replace_application(std::string_view archive,
                                                     const ReplaceRequest& request) {
  const fs::path& installed = request.installed;
  WorkingDirectory work;
  std::string name = (request.working_base / "quellon-update-XXXXXX").native();
  if (!mkdtemp(name.data())) {
    const int error = errno;
    return fail(ReplaceFailure{os_error(error), is_permission_error(error)});
  }
  work.path = name;
  const fs::path fresh = work.path / "new";
  const fs::path backup = work.path / "previous";
  if (mkdir(fresh.c_str(), 0700) != 0) return fail(ReplaceFailure{os_error(errno)});

  if (auto unpacked = extract_update_archive(archive, fresh); !unpacked.ok())
    return fail(ReplaceFailure{unpacked.error()});
  if (chmod(fresh.c_str(), 0755) != 0) return fail(ReplaceFailure{os_error(errno)});
  if (auto whole = check_new_tree(fresh, request.executables); !whole.ok())
    return fail(ReplaceFailure{whole.error()});

  // Atomic where the file system can exchange; else the old application moves aside first and
  // comes back when the new one cannot take its place.
  bool exchanged = exchange(fresh, installed);
  if (!exchanged) {
    if (is_permission_error(errno)) return fail(ReplaceFailure{os_error(errno), true});
    if (rename(installed.c_str(), backup.c_str()) != 0) {
      const int error = errno;
      return fail(ReplaceFailure{os_error(error), is_permission_error(error)});
    }
    if (rename(fresh.c_str(), installed.c_str()) != 0) {
      const std::string error = os_error(errno);
      if (rename(backup.c_str(), installed.c_str()) == 0) return fail(ReplaceFailure{error});
      return fail(recover(error, request, backup, work));
    }
  }

  // The old application is kept until the new executables are known to start; then it goes back.
  if (auto starts = check_all_start(installed, request.executables); !starts.ok()) {
    const std::string& error = starts.error();
    if (exchanged) {
      if (exchange(fresh, installed)) return fail(ReplaceFailure{error});
      work.keep = true;
      return fail(ReplaceFailure{std::string(kLeftAtMessage) + fresh.native()});
    }
    if (rename(installed.c_str(), fresh.c_str()) == 0 &&
        rename(backup.c_str(), installed.c_str()) == 0) {
      return fail(ReplaceFailure{error});
    }
    return fail(recover(error, request, backup, work));
  }
  work.keep = true;
  return work.path;
}

}  // namespace quellon::update
