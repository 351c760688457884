#pragma once

#include <filesystem>

namespace quellon::backend {

// Before the engine stores anything: the website data and cache directories become the user's
// alone (0700, their files 0600, tightened when they exist), and the cookie file is created 0600
// so the engine's database and its journal stay so. A failure is logged; the shell goes on.
void keep_website_data_private(const std::filesystem::path& data_dir,
                               const std::filesystem::path& cache_dir,
                               const std::filesystem::path& cookie_file);

}  // namespace quellon::backend
