/*
 * Turns a list of entry descriptions into the bytes of a gzip-compressed tar held in one string.
 * make_tar_gz writes the entries in list order and checks none of their paths, so a list may name
 * one path twice or place a file beneath a link. A libarchive call that fails while opening the
 * archive or writing a header ends the build with an exception carrying libarchive's text.
 */
#pragma once

// Builds update archives in memory with libarchive's writer, including entries that no
// well-behaved packaging tool would produce.

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quellon::update::testing {

struct TarEntry {
  enum Kind { kFile, kDirectory, kSymlink, kHardLink, kFifo, kCharDevice };

  TarEntry(std::string path, Kind kind, std::string data = {}, mode_t mode = 0644)
      : path(std::move(path)), kind(kind), data(std::move(data)), mode(mode) {}

  std::string path;
  Kind kind;
  // Ignored for directories, FIFOs and devices.
  std::string data;  // file content, or the link target
  // Permission bits only; the file type comes from `kind`.
  mode_t mode;
};

inline std::string make_tar_gz(const std::vector<TarEntry>& entries) {
  std::string out;
  // Declared after `out`, so it is destroyed first: when an exception leaves early, freeing the
  // writer may still flush bytes into `out`.
  std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(),
                                                                 archive_write_free);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // Captures nothing, so it converts to the plain function pointer libarchive wants; `out` arrives
  // through `sink`. Returning the full size reports every byte as taken.
  const auto append = [](archive*, void* sink, const void* bytes, size_t size) -> la_ssize_t {
    static_cast<std::string*>(sink)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open(writer.get(), &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(writer.get()));
  }
  for (const TarEntry& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    // A fixed time keeps the entry headers equal from run to run.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.kind) {
      case TarEntry::kFile:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // The tar header states the length before the content, so it must be known by the time the
        // header is written.
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.data.size()));
        break;
      case TarEntry::kDirectory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case TarEntry::kSymlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.data.c_str());
        break;
      case TarEntry::kHardLink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        // A hard link is a regular file entry that names an earlier path; it gets no size and no
        // content.
        archive_entry_set_hardlink(entry.get(), e.data.c_str());
        break;
      case TarEntry::kFifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
      case TarEntry::kCharDevice:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdevmajor(entry.get(), 1);
        archive_entry_set_rdevminor(entry.get(), 3);
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    // For links `data` is the target, already stored in the header, so writing it again as content
    // would be wrong.
    if (e.kind == TarEntry::kFile && !e.data.empty()) {
      archive_write_data(writer.get(), e.data.data(), e.data.size());
    }
  }
  // Writes the end of the archive and flushes the compressor. It has to come before the return,
  // which takes `out` before the writer's destructor runs.
  archive_write_close(writer.get());
  return out;
}

}  // namespace quellon::update::testing
