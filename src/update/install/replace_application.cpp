#include "update/install/replace_application.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/posix.h"
#include "update/install/archive_extract.h"

namespace quellon::update {
namespace fs = std::filesystem;
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr const char* kNew = "new";
constexpr const char* kPrevious = "previous";

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM;
}

bool entry_exists(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool move(int from_dir, const std::string& from, int to_dir, const std::string& to,
          unsigned flags = 0) {
  return renameat2(from_dir, from.c_str(), to_dir, to.c_str(), flags) == 0;
}

// Moves without replacing anything already at `to`.
bool move_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (move(from_dir, from, to_dir, to, RENAME_NOREPLACE)) return true;
  if (errno != EINVAL) return false;  // the file system cannot refuse to replace by itself
  return !entry_exists(to_dir, to) && move(from_dir, from, to_dir, to);
}

// The working directory: removed when the installation fails, unless it holds the old
// application that could not be put back; handed to the caller on success.
struct WorkingDirectory {
  int base = -1;
  std::string name;
  fs::path path;
  UniqueFd fd;
  bool keep = false;

  ~WorkingDirectory() {
    fd.reset();
    if (!name.empty() && !keep) (void)remove_tree_at(base, name);
  }
};

// After a failed replacement that could not put the old application back: while it is whole in
// the working directory, keep it under a recognisable name and say where it is. Whatever holds the
// installed location now (the update, or something that took the place meanwhile) is not the old
// one.
ReplaceFailure recover(const std::string& error, const ReplaceRequest& request,
                       WorkingDirectory& work) {
  if (!entry_exists(work.fd.get(), kPrevious)) return {error};
  const std::string name = previous_version_name(request.name);
  for (const OpenFolder& folder : request.keep_folders) {
    if (folder.fd < 0) continue;
    if (move_no_replace(work.fd.get(), kPrevious, folder.fd, name))
      return {std::string(kLeftAtMessage) + (folder.path / name).native()};
  }
  work.keep = true;
  return {std::string(kLeftAtMessage) + (work.path / kPrevious).native()};
}

// "the update's <name> cannot start: <reason>" for the first of the executables that does not.
Status<> check_all_start(const ReplaceRequest& request) {
  const UniqueFd installed(openat(request.folder.fd, request.name.c_str(), kDirectoryFlags));
  if (!installed.valid()) return fail(os_error(errno));
  for (const std::string& name : request.executables) {
    if (auto starts = check_starts(installed.get(), name, request.start); !starts.ok())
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

Result<ReplacedApplication, ReplaceFailure> replace_application(std::string_view archive,
                                                                const ReplaceRequest& request) {
  const int folder = request.folder.fd;
  const std::string& installed = request.name;
  WorkingDirectory work;
  work.base = request.working_base.fd;
  auto made = make_unique_directory_at(work.base, "quellon-update-", 0700);
  if (!made.ok()) {
    const bool permission = made.error() == os_error(EACCES) || made.error() == os_error(EPERM);
    return fail(ReplaceFailure{made.error(), permission});
  }
  work.name = *made;
  work.path = request.working_base.path / work.name;
  work.fd = UniqueFd(openat(work.base, work.name.c_str(), kDirectoryFlags));
  if (!work.fd.valid()) return fail(ReplaceFailure{os_error(errno)});
  if (mkdirat(work.fd.get(), kNew, 0700) != 0) return fail(ReplaceFailure{os_error(errno)});
  {
    const UniqueFd fresh(openat(work.fd.get(), kNew, kDirectoryFlags));
    if (!fresh.valid()) return fail(ReplaceFailure{os_error(errno)});
    if (auto unpacked = extract_update_archive(archive, fresh.get()); !unpacked.ok())
      return fail(ReplaceFailure{unpacked.error()});
    if (fchmod(fresh.get(), 0755) != 0) return fail(ReplaceFailure{os_error(errno)});
    if (auto whole = check_new_tree(fresh.get(), request.executables); !whole.ok())
      return fail(ReplaceFailure{whole.error()});
  }

  // Atomic where the file system can exchange; else the old application moves aside first and
  // comes back when the new one cannot take its place.
  const int working = work.fd.get();
  const bool exchanged = move(working, kNew, folder, installed, RENAME_EXCHANGE);
  if (!exchanged) {
    if (is_permission_error(errno)) return fail(ReplaceFailure{os_error(errno), true});
    if (!move(folder, installed, working, kPrevious)) {
      const int error = errno;
      return fail(ReplaceFailure{os_error(error), is_permission_error(error)});
    }
    if (!move(working, kNew, folder, installed)) {
      const std::string error = os_error(errno);
      if (move(working, kPrevious, folder, installed)) return fail(ReplaceFailure{error});
      return fail(recover(error, request, work));
    }
  }

  // The old application is kept until the new programs are known to start; then it goes back.
  if (auto starts = check_all_start(request); !starts.ok()) {
    const std::string& error = starts.error();
    if (exchanged) {
      if (move(working, kNew, folder, installed, RENAME_EXCHANGE))
        return fail(ReplaceFailure{error});
      work.keep = true;
      return fail(ReplaceFailure{std::string(kLeftAtMessage) + (work.path / kNew).native()});
    }
    if (move(folder, installed, working, kNew) && move(working, kPrevious, folder, installed))
      return fail(ReplaceFailure{error});
    return fail(recover(error, request, work));
  }
  work.keep = true;
  return ReplacedApplication{work.name, work.path};
}

}  // namespace quellon::update
