#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>

#include "backend/gtk/glib/glib_ptr.h"
#include "platform/downloads.h"

namespace quellon::backend {

// The engine's downloads, each placed by the shell: the engine writes to the place the starter
// chose, and the outcome goes back to it. Nothing is left to the engine's own choice of folder,
// name or overwriting. Main thread.
class WebDownloads {
 public:
  explicit WebDownloads(platform::DownloadStarter start) : start_(std::move(start)) {}
  ~WebDownloads();
  WebDownloads(const WebDownloads&) = delete;
  WebDownloads& operator=(const WebDownloads&) = delete;

  void watch(WebKitWebContext* context);
  // The shell is ending: every running download stops and leaves nothing behind.
  void cancel_all();

 private:
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);

  struct Running {
    GObjectPtr<WebKitDownload> download;
    std::unique_ptr<platform::DownloadTarget> target;  // null until a destination is set
  };

  platform::DownloadStarter start_;
  WebKitWebContext* context_ = nullptr;
  std::map<WebKitDownload*, Running> running_;
};

// The user's download folder: the XDG user directory, else the home folder.
std::filesystem::path user_download_dir();

}  // namespace quellon::backend
