#pragma once

#include <filesystem>

#include "platform/url_launcher.h"

namespace quellon::backend {

// Shows `file` selected in the desktop's file manager (org.freedesktop.FileManager1.ShowItems);
// where none answers, opens its folder with `launcher`. Asynchronous; `done` on the main loop.
void show_in_file_manager(const std::filesystem::path& file, platform::UrlLauncher& launcher,
                          platform::UrlLauncher::Done done);

}  // namespace quellon::backend
