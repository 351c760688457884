/*
 * Asks the file manager over the session bus to show a file, and falls back to opening the parent
 * folder when there is no bus, no URI for the file or no successful reply. The request's state
 * travels through the asynchronous call on the heap, and either way ends by using its completion
 * callback once.
 */
#include "backend/gtk/dbus/file_manager.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {
namespace {

constexpr int kCallTimeoutMs = 10000;

// Empty when GLib cannot make a URI, as for a relative path.
std::string uri_of(const std::filesystem::path& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// Holds the launcher by reference, so the launcher must outlive the pending call.
struct Showing {
  std::filesystem::path file;
  platform::UrlLauncher& launcher;
  platform::UrlLauncher::Done done;

  void open_folder() {
    const std::string folder = uri_of(file.parent_path());
    if (folder.empty()) return done(fail("the folder has no file URI"));
    launcher.open(folder, std::move(done));
  }
};

}  // namespace

void show_in_file_manager(const std::filesystem::path& file, platform::UrlLauncher& launcher,
                          platform::UrlLauncher::Done done) {
  auto showing = std::make_unique<Showing>(Showing{file, launcher, std::move(done)});
  const std::string uri = uri_of(file);
  GErrorSlot error;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus || uri.empty()) return showing->open_folder();

  const char* uris[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the ownership released to the call below, so the state is freed on both ways
        // out.
        std::unique_ptr<Showing> showing(static_cast<Showing*>(data));
        GErrorSlot error;
        GVariantPtr reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
        if (!reply) return showing->open_folder();
        showing->done(Ok{});
      },
      showing.release());
}

}  // namespace quellon::backend
