/*
 * Shuts other users out of a directory tree or a single file. make_private_directory creates the
 * directory, opens it and hands the descriptor to tighten_tree, which works downwards by
 * descriptor and entry name; the path travels along only for error texts. The first failure
 * reported ends the walk, and what was tightened before it stays so.
 */
#include "common/private_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/posix.h"

namespace quellon {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The owner's bits of `mode`, and only those.
mode_t owners_only(mode_t mode) {
  // 0644 becomes 0600 and 0755 becomes 0700; no bit is ever added.
  return mode & S_IRWXU;
}

Status<> tighten_tree(int directory, const std::string& shown) {
  // Closes the directory to others before its entries are handled, and gives the owner the search
  // right that the lookups below need.
  if (fchmod(directory, S_IRWXU) != 0) return fail(shown + ": " + os_error(errno));
  // closedir() also closes the descriptor under the listing; a copy leaves `directory` open for
  // the calls below and for the caller that owns it.
  UniqueFd listing(dup(directory));
  if (!listing.valid()) return fail(shown + ": " + os_error(errno));
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  std::unique_ptr<DIR, CloseDir> entries(fdopendir(listing.get()));
  if (!entries) return fail(shown + ": " + os_error(errno));
  listing.release();  // the listing closes it
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    struct stat st {};
    if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    std::string path = shown;
    path += '/';
    path += name;
    if (S_ISDIR(st.st_mode)) {
      const UniqueFd child(openat(directory, name.c_str(), kDirectoryFlags));
      if (!child.valid()) return fail(path + ": " + os_error(errno));
      QUELLON_TRY(tighten_tree(child.get(), path));
    } else if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      if (fchmodat(directory, name.c_str(), owners_only(st.st_mode), 0) != 0)
        return fail(path + ": " + os_error(errno));
    }
  }
  return Ok{};
}

}  // namespace

Status<> make_private_directory(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return fail(directory.native() + ": " + error.message());
  const UniqueFd opened(open(directory.c_str(), kDirectoryFlags));
  if (!opened.valid()) return fail(directory.native() + ": " + os_error(errno));
  return tighten_tree(opened.get(), directory.native());
}

Status<> make_private_file(const std::filesystem::path& file) {
  const UniqueFd opened(open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The mode given to open() counts only for a new file; fchmod() covers one that already exists.
  if (!opened.valid() || fchmod(opened.get(), 0600) != 0)
    return fail(file.native() + ": " + os_error(errno));
  return Ok{};
}

}  // namespace quellon
