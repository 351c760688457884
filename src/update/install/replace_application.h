#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "update/install/new_version_check.h"

namespace quellon::update {

inline constexpr std::string_view kLeftAtMessage =
    "failed to install the update and to restore the previous app, which was left at ";

// A directory held open, and its path for messages.
struct OpenFolder {
  int fd = -1;
  std::filesystem::path path;
};

struct ReplaceRequest {
  // The folder that holds the application directory, and the application directory's name there.
  OpenFolder folder;
  std::string name;
  // Where the working directory is made: on the installed location's file system.
  OpenFolder working_base;
  // The programs' names inside the application directory: each must be there and start.
  std::vector<std::string> executables;
  StartCheck start;
  // Where an old application that cannot be put back is kept under its previous-version name,
  // tried in order.
  std::vector<OpenFolder> keep_folders;
};

struct ReplaceFailure {
  std::string message;
  // Nothing changed because the user may not write somewhere it had to: worth trying again with
  // administrator rights.
  bool permission = false;
};

// The working directory that holds the old application after a replacement.
struct ReplacedApplication {
  std::string name;  // in the working base
  std::filesystem::path path;
};

// Unpacks `archive` into a new working directory in the working base, checks the new tree,
// exchanges it with the installed application (plain moves where the file system cannot exchange)
// and checks that the new programs start; when one does not, the old application goes back. Every
// step goes through the open folders, never by path. On success the installed location holds the
// new application and the returned working directory holds the old one, for the caller to remove
// when it no longer needs it. On failure the working directory is gone, unless it keeps the old
// application that could not be put back (the message then names where it is).
Result<ReplacedApplication, ReplaceFailure> replace_application(std::string_view archive,
                                                                const ReplaceRequest& request);

// "<stem> (previous version)[.<extension>]" for the installed location's name.
std::string previous_version_name(const std::filesystem::path& installed_location);

}  // namespace quellon::update
