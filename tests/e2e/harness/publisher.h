#pragma once

#include <filesystem>
#include <string>

#include "harness/update_server.h"

namespace quellon::e2e {

// A publisher's side of the update tests: this build installed or packaged, and the next build
// published on the update server with this build's test key. Failures are fatal test failures:
// call these under ASSERT_NO_FATAL_FAILURE.

// This build installed under `prefix`, as `cmake --install` does.
void install_this_build(const std::filesystem::path& prefix);

// This build's Debian package, made by CPack in `folder`.
void package_this_build(const std::filesystem::path& folder, std::filesystem::path* package);

struct PublishedBuild {
  std::filesystem::path file;         // the signed update archive or package
  std::filesystem::path application;  // the application directory it holds, unpacked
};

// The next build published in `folder` for installer kind `kind`: "app", the update archive made
// by the packaging script; "deb", the Debian package made by CPack. Signed with quellon-release,
// described by its manifest (with `notes`), and served by `updates` under kUpdateManifestPath and
// /downloads/<file name>.
void publish_next_build(UpdateServer& updates, const std::filesystem::path& folder,
                        const std::string& kind, const std::string& notes,
                        PublishedBuild* published);

}  // namespace quellon::e2e
