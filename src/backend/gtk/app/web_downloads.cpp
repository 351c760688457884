/*
 * Carries each engine download from its start to an outcome on a target that the starter supplies.
 * A started download gets an entry in running_; the destination step asks the starter for a target
 * and points the engine at its partial path; the end takes the entry out and tells the target
 * whether it completed, failed or was cancelled. The entry is the shared state: the code that
 * removes it also disconnects the handlers, so a target hears one outcome.
 */
#include "backend/gtk/app/web_downloads.h"

#include "common/log.h"

namespace quellon::backend {
namespace {

// A cancellation never gets here: on_failed tells the target of it before asking for a kind.
platform::DownloadError error_kind(const GError* error) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
    return platform::DownloadError::Network;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
    return platform::DownloadError::Disk;
  return platform::DownloadError::Other;
}

}  // namespace

std::filesystem::path user_download_dir() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

WebDownloads::~WebDownloads() {
  if (context_) g_signal_handlers_disconnect_by_data(context_, this);
  cancel_all();
}

// No reference is taken, so the context has to outlive this object, whose destructor disconnects
// from it.
void WebDownloads::watch(WebKitWebContext* context) {
  context_ = context;
  g_signal_connect(context, "download-started", G_CALLBACK(on_started), this);
}

void WebDownloads::cancel_all() {
  // The entries move to a local map first, so nothing that runs during the loop can find or change
  // them. A second call finds the map empty and does nothing.
  auto running = std::move(running_);
  running_.clear();
  for (auto& [download, entry] : running) {
    // Disconnected before the cancel, which would otherwise come back through on_failed.
    g_signal_handlers_disconnect_by_data(download, this);
    webkit_download_cancel(download);
    if (entry.target) entry.target->cancel();
  }
}

void WebDownloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<WebDownloads*>(data);
  // The entry holds a reference, so the pointer used as the map's key stays valid for as long as
  // the entry exists.
  self->running_[download] = {GObjectPtr<WebKitDownload>(WEBKIT_DOWNLOAD(g_object_ref(download))),
                              nullptr};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), self);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), self);
}

gboolean WebDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                             gpointer data) {
  auto* self = static_cast<WebDownloads*>(data);
  auto entry = self->running_.find(download);
  if (entry == self->running_.end()) return TRUE;
  auto target = self->start_(suggested ? suggested : "");
  if (!target.ok()) {
    // The starter gave no target, so there is nobody to tell: the entry and handlers go first,
    // then the download is cancelled quietly. TRUE says that the signal has been handled.
    self->running_.erase(entry);
    g_signal_handlers_disconnect_by_data(download, self);
    webkit_download_cancel(download);
    return TRUE;
  }
  // The partial file's folder is new and private: the engine creates the file there, and its
  // removal of a file it failed to create can only reach that folder.
  webkit_download_set_allow_overwrite(download, FALSE);
  GErrorSlot error;
  GCharPtr uri(g_filename_to_uri((*target)->partial_path().c_str(), nullptr, error.out()));
  if (!uri) {
    (*target)->fail(platform::DownloadError::Disk);
    self->running_.erase(entry);
    g_signal_handlers_disconnect_by_data(download, self);
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri.get());
  // Stored only once the destination is set. Until then the entry's target is null, which the
  // other methods check for.
  entry->second.target = std::move(*target);
  return TRUE;
}

// The engine reports a failure, then the end of the download.
void WebDownloads::on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* self = static_cast<WebDownloads*>(data);
  auto entry = self->running_.find(download);
  if (entry == self->running_.end()) return;
  // Taken out before the erase destroys the entry. With the entry gone and the handlers
  // disconnected, the end that follows a failure cannot reach complete().
  auto target = std::move(entry->second.target);
  self->running_.erase(entry);
  g_signal_handlers_disconnect_by_data(download, self);
  log::warning(QUELLON_LOG_DOMAIN, std::string("a download failed: ") + error->message);
  if (!target) return;
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER))
    target->cancel();
  else
    target->fail(error_kind(error));
}

void WebDownloads::on_finished(WebKitDownload* download, gpointer data) {
  auto* self = static_cast<WebDownloads*>(data);
  auto entry = self->running_.find(download);
  if (entry == self->running_.end()) return;
  auto target = std::move(entry->second.target);
  self->running_.erase(entry);
  g_signal_handlers_disconnect_by_data(download, self);
  if (target) target->complete();
}

}  // namespace quellon::backend
