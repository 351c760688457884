#include "update/install/archive_extract.h"

#include "common/posix.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quellon::update {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The tree's modes are its own whatever the archive says: directories and programs anyone may
// read and run, other files anyone may read, only the owner may write; no set-ID or sticky bits.
constexpr mode_t kDirectoryMode = 0755;
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kFileMode = 0644;

mode_t file_mode(mode_t archive_mode) {
  return (archive_mode & 0111) != 0 ? kProgramMode : kFileMode;
}

using ArchiveReader = std::unique_ptr<archive, decltype(&archive_read_free)>;

std::string reader_message(archive* reader) {
  const char* message = archive_error_string(reader);
  return message ? message : "the update archive could not be read";
}

std::string refused(std::string_view entry, std::string_view reason) {
  return "refused archive entry " + std::string(entry) + ": " + std::string(reason);
}

std::string unpack_error(std::string_view entry, int error) {
  return "failed to unpack " + std::string(entry) + ": " + os_error(error);
}

// The components of an archive path below its top folder; "." and empty components vanish.
Result<std::vector<std::string>> components_below_top(std::string_view entry,
                                                      std::string_view path) {
  const std::string quoted = "\"" + std::string(path) + "\"";
  if (path.starts_with('/')) return fail(refused(entry, "absolute path " + quoted));
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return fail(refused(entry, "\"..\" in " + quoted));
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (!parts.empty()) parts.erase(parts.begin());
  return parts;
}

bool is_symlink_at(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Runs `create`, which fails with EEXIST when the name is taken. A later archive entry replaces
// an earlier one, so a file or link in the way is removed (never followed) and `create` retried.
template <class Create>
int create_replacing(int dir, const std::string& name, Create create) {
  int result = create();
  if (result < 0 && errno == EEXIST) {
    struct stat st {};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
      errno = EEXIST;
      return -1;
    }
    if (unlinkat(dir, name.c_str(), 0) != 0) return -1;
    result = create();
  }
  return result;
}

class Extractor {
 public:
  Extractor(archive* reader, int root) : reader_(reader), root_(root) {}

  Status<> unpack(archive_entry* entry) {
    const char* raw_path = archive_entry_pathname(entry);
    if (!raw_path) return fail("archive entry without a path");
    const std::string path = raw_path;
    auto parts = QUELLON_TRY_VALUE(components_below_top(path, path));
    if (parts.empty()) return Ok{};  // the top folder itself

    auto parent = QUELLON_TRY_VALUE(open_directory(parts, parts.size() - 1, true, path));
    const std::string& name = parts.back();

    if (const char* target = archive_entry_hardlink(entry)) {
      return make_hard_link(parent.get(), name, target, path);
    }
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        return write_file(parent.get(), name, entry, path);
      case AE_IFDIR:
        return make_directory(parent.get(), name, path);
      case AE_IFLNK:
        return make_symlink(parent.get(), name, archive_entry_symlink(entry), path);
      default:
        return fail(refused(path, "device files, FIFOs and sockets are not unpacked"));
    }
  }

 private:
  // Opens the directory made of the first `count` parts under the root without following any
  // symbolic link, creating missing ones when `create` is set.
  Result<UniqueFd> open_directory(const std::vector<std::string>& parts, size_t count, bool create,
                                  std::string_view entry) {
    UniqueFd current(openat(root_, ".", kDirectoryFlags));
    if (current.get() < 0) return fail(unpack_error(entry, errno));
    for (size_t i = 0; i < count; ++i) {
      const char* name = parts[i].c_str();
      UniqueFd next(openat(current.get(), name, kDirectoryFlags));
      if (!next.valid() && errno == ENOENT && create) {
        if (mkdirat(current.get(), name, kDirectoryMode) != 0 && errno != EEXIST) {
          return fail(unpack_error(entry, errno));
        }
        next = UniqueFd(openat(current.get(), name, kDirectoryFlags));
        // Made here, so its mode is the tree's own, not what the umask left.
        if (next.valid() && fchmod(next.get(), kDirectoryMode) != 0) {
          return fail(unpack_error(entry, errno));
        }
      }
      if (!next.valid()) {
        const int error = errno;
        if (is_symlink_at(current.get(), parts[i])) {
          return fail(refused(entry, "symbolic link on the way to \"" + parts[i] + "\""));
        }
        return fail(unpack_error(entry, error));
      }
      current = std::move(next);
    }
    return current;
  }

  Status<> write_file(int dir, const std::string& name, archive_entry* entry,
                      std::string_view path) {
    UniqueFd file(create_replacing(dir, name, [&] {
      return openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
    if (file.get() < 0) return fail(unpack_error(path, errno));

    while (true) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(reader_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return fail(reader_message(reader_));
      // A block may start past the previous one's end: the gap stays a hole.
      if (lseek(file.get(), offset, SEEK_SET) < 0) return fail(unpack_error(path, errno));
      if (auto written = write_all(file.get(), {static_cast<const char*>(block), size});
          !written.ok()) {
        return fail("failed to unpack " + std::string(path) + ": " + written.error());
      }
    }
    // Sparse entries may end in a hole that no data block reaches.
    if (ftruncate(file.get(), archive_entry_size(entry)) != 0) {
      return fail(unpack_error(path, errno));
    }
    if (fchmod(file.get(), file_mode(archive_entry_perm(entry))) != 0) {
      return fail(unpack_error(path, errno));
    }
    return Ok{};
  }

  // A file or link in the way is replaced; an existing directory is kept.
  Status<> make_directory(int dir, const std::string& name, std::string_view path) {
    if (mkdirat(dir, name.c_str(), 0700) != 0) {
      if (errno != EEXIST) return fail(unpack_error(path, errno));
      struct stat st {};
      if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(unpack_error(path, errno));
      }
      if (!S_ISDIR(st.st_mode) &&
          (unlinkat(dir, name.c_str(), 0) != 0 || mkdirat(dir, name.c_str(), 0700) != 0)) {
        return fail(unpack_error(path, errno));
      }
    }
    UniqueFd created(openat(dir, name.c_str(), kDirectoryFlags));
    if (created.get() < 0) return fail(unpack_error(path, errno));
    if (fchmod(created.get(), kDirectoryMode) != 0) return fail(unpack_error(path, errno));
    return Ok{};
  }

  Status<> make_symlink(int dir, const std::string& name, const char* target,
                        std::string_view path) {
    if (!target) return fail(refused(path, "symbolic link without a target"));
    if (create_replacing(dir, name, [&] { return symlinkat(target, dir, name.c_str()); }) != 0) {
      return fail(unpack_error(path, errno));
    }
    return Ok{};
  }

  // The target is found from the root without following links, so it is always inside.
  Status<> make_hard_link(int dir, const std::string& name, std::string_view target,
                          std::string_view path) {
    auto target_parts = QUELLON_TRY_VALUE(components_below_top(path, target));
    if (target_parts.empty()) return fail(refused(path, "hard link to the top folder"));
    auto target_dir =
        QUELLON_TRY_VALUE(open_directory(target_parts, target_parts.size() - 1, false, path));
    const std::string& target_name = target_parts.back();
    if (create_replacing(dir, name, [&] {
          return linkat(target_dir.get(), target_name.c_str(), dir, name.c_str(), 0);
        }) != 0) {
      return fail(unpack_error(path, errno));
    }
    return Ok{};
  }

  archive* reader_;
  int root_;
};

}  // namespace

Status<> extract_update_archive(std::string_view archive_bytes, int destination) {
  ArchiveReader reader(archive_read_new(), archive_read_free);
  if (!reader) return fail("the update archive could not be read");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) !=
      ARCHIVE_OK) {
    return fail(reader_message(reader.get()));
  }

  Extractor extractor(reader.get(), destination);
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return Ok{};
    if (status < ARCHIVE_WARN) return fail(reader_message(reader.get()));
    QUELLON_TRY(extractor.unpack(entry));
  }
}

}  // namespace quellon::update
