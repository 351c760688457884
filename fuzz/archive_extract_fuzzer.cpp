// Update archive extraction into a fresh directory inside a private sandbox. Input that is not
// gzip already (no 1f 8b magic) is gzip-compressed first, so that the mutations reach the tar
// reader instead of breaking the compressed stream.
//
// The sandbox holds the extraction directory "dest" and a directory "outside" with one file.
// Properties, whether extraction succeeds or not: nothing appears, changes or disappears outside
// "dest" (in the sandbox or beside it); inside it there are only files, directories and symbolic
// links; no file inside is a hard link to anything outside; a failure says why.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "common/posix.h"
#include "fuzz_support.h"
#include "update/install/archive_extract.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCanaryText = "outside the extraction directory";

std::string gzip(std::string_view bytes) {
  std::string out;
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 archive_write_free);
  FUZZ_CHECK(writer != nullptr);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_raw(writer.get());
  archive_write_set_bytes_per_block(writer.get(), 0);  // no padding after the data
  const auto append = [](archive*, void* sink, const void* block, size_t size) -> la_ssize_t {
    static_cast<std::string*>(sink)->append(static_cast<const char*>(block), size);
    return static_cast<la_ssize_t>(size);
  };
  FUZZ_CHECK(archive_write_open(writer.get(), &out, nullptr, append, nullptr) == ARCHIVE_OK);
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                      archive_entry_free);
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_pathname(entry.get(), "update.tar");
  FUZZ_CHECK(archive_write_header(writer.get(), entry.get()) == ARCHIVE_OK);
  if (!bytes.empty())
    FUZZ_CHECK(archive_write_data(writer.get(), bytes.data(), bytes.size()) ==
               static_cast<la_ssize_t>(bytes.size()));
  FUZZ_CHECK(archive_write_close(writer.get()) == ARCHIVE_OK);
  return out;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

struct stat lstat_of(const fs::path& path) {
  struct stat st {};
  FUZZ_CHECK(::lstat(path.c_str(), &st) == 0);
  return st;
}

// Every entry under `dest`, never following a link: only files, directories and links, and
// every name of a file with several names is inside. A whole tree has the tree's own modes; what a
// failed extraction left (never installed) may still have the private modes it was made with.
void check_extracted_tree(const fs::path& dest, bool whole) {
  std::map<ino_t, nlink_t> names_seen;
  std::map<ino_t, nlink_t> names_total;
  for (auto it = fs::recursive_directory_iterator(dest); it != fs::recursive_directory_iterator();
       ++it) {
    const struct stat st = lstat_of(it->path());
    FUZZ_CHECK(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
    const mode_t mode = st.st_mode & 07777;
    if (whole && S_ISDIR(st.st_mode)) FUZZ_CHECK(mode == 0755);
    if (whole && S_ISREG(st.st_mode)) FUZZ_CHECK(mode == 0644 || mode == 0755);
    if (!S_ISLNK(st.st_mode)) FUZZ_CHECK((mode & 022) == 0);  // nobody else may write
    if (S_ISREG(st.st_mode)) {
      ++names_seen[st.st_ino];
      names_total[st.st_ino] = st.st_nlink;
    }
  }
  for (const auto& [inode, seen] : names_seen) FUZZ_CHECK(seen == names_total[inode]);
}

// A private parent for the sandboxes of this process, so that anything created beside a
// sandbox shows up.
const fs::path& private_parent() {
  static const quellon::fuzz::ScratchDir parent("quellon-fuzz-archive");
  return parent.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = quellon::fuzz::as_text(data, size);
  const std::string archive_bytes =
      input.starts_with("\x1f\x8b") ? std::string(input) : gzip(input);

  const fs::path sandbox = private_parent() / "sandbox";
  const fs::path dest = sandbox / "dest";
  const fs::path outside = sandbox / "outside";
  const fs::path canary = outside / "canary";
  fs::create_directories(dest);
  fs::create_directories(outside);
  std::ofstream(canary, std::ios::binary) << kCanaryText;
  const struct stat canary_before = lstat_of(canary);

  const quellon::UniqueFd dest_fd(open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FUZZ_CHECK(dest_fd.valid());
  const auto extracted = quellon::update::extract_update_archive(archive_bytes, dest_fd.get());
  if (!extracted.ok()) FUZZ_CHECK(!extracted.error().empty());

  FUZZ_CHECK(names_in(private_parent()) == std::set<std::string>{"sandbox"});
  FUZZ_CHECK((names_in(sandbox) == std::set<std::string>{"dest", "outside"}));
  FUZZ_CHECK(names_in(outside) == std::set<std::string>{"canary"});
  const struct stat canary_after = lstat_of(canary);
  FUZZ_CHECK(canary_after.st_ino == canary_before.st_ino && canary_after.st_nlink == 1 &&
             canary_after.st_mode == canary_before.st_mode);
  const auto canary_text = quellon::read_file(canary);
  FUZZ_CHECK(canary_text.ok() && *canary_text == kCanaryText);
  check_extracted_tree(dest, extracted.ok());

  fs::remove_all(sandbox);
  return 0;
}
