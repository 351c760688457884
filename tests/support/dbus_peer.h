#pragma once

#include <gio/gio.h>

#include <functional>
#include <thread>

namespace quellon::support {

// A private connection to the session bus (not the process's shared one); null with `error` set
// when the bus cannot be reached.
GDBusConnection* connect_to_session_bus(GError** error = nullptr);
// Returns once the bus has routed everything `connection` sent before.
void round_trip(GDBusConnection* connection);

// A test peer's own connection to the session bus (not the process's shared one), served from a
// thread of its own: a desktop service as the program under test meets it. Blocking calls on it
// from the test's thread are fine.
class DbusPeer {
 public:
  // Connects and runs `setup` with the peer's main context as the thread-default one, so that the
  // objects it exports and the signals it subscribes to are served by the peer's thread, which
  // starts after it. Throws when the bus cannot be reached.
  explicit DbusPeer(const std::function<void(DbusPeer&)>& setup = {});
  ~DbusPeer();
  DbusPeer(const DbusPeer&) = delete;
  DbusPeer& operator=(const DbusPeer&) = delete;

  GDBusConnection* connection() const { return connection_; }

  // Serves the first interface of `xml` at `path`; in `setup`. Throws when it cannot.
  void export_object(const char* path, const char* xml, const GDBusInterfaceVTable& vtable,
                     gpointer data);
  // Asks for `name` without queueing; true when it is now this connection's.
  bool own_name(const char* name);

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  std::thread thread_;
};

}  // namespace quellon::support
