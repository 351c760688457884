/*
 * Makes the directories and the cookie file private: all three calls run before the loop checks a
 * result, so one failure skips none of the others and each gets its own warning.
 */
#include "backend/gtk/app/private_website_data.h"

#include "common/log.h"
#include "common/private_directory.h"

namespace quellon::backend {

void keep_website_data_private(const std::filesystem::path& data_dir,
                               const std::filesystem::path& cache_dir,
                               const std::filesystem::path& cookie_file) {
  for (const Status<>& made : {make_private_directory(data_dir), make_private_directory(cache_dir),
                               make_private_file(cookie_file)}) {
    if (!made.ok())
      log::warning(QUELLON_LOG_DOMAIN, "website data may be readable by others: " + made.error());
  }
}

}  // namespace quellon::backend
