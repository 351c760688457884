/*
 * Connects tests to the session bus and runs small fake services on it. A peer gets its own main
 * context and connects while that context is the thread's default, so what the setup callback
 * registers is dispatched there. Only then does a thread start running the loop, and the
 * destructor stops and joins it before closing the connection.
 */
#include "support/dbus_peer.h"

#include <stdexcept>
#include <string>

namespace quellon::support {

GDBusConnection* connect_to_session_bus(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (!address) return nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
  g_free(address);
  return connection;
}

void round_trip(GDBusConnection* connection) {
  // The bus handles one connection's messages in order, so a reply to this harmless call means the
  // earlier ones were processed; the id itself is unused.
  GVariant* id = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (id) g_variant_unref(id);
}

DbusPeer::DbusPeer(const std::function<void(DbusPeer&)>& setup)
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  connection_ = connect_to_session_bus(&error);
  if (!connection_) {
    // A constructor that throws gets no destructor call, so everything made so far is released
    // here, after the text is copied out of the error.
    std::string message = error->message;
    g_error_free(error);
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error("a test peer cannot reach the session bus: " + message);
  }
  if (setup) setup(*this);
  g_main_context_pop_thread_default(context_);
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

DbusPeer::~DbusPeer() {
  // Quitting from inside the loop works even if the thread has not reached g_main_loop_run yet,
  // which would discard an earlier direct quit.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void DbusPeer::export_object(const char* path, const char* xml, const GDBusInterfaceVTable& vtable,
                             gpointer data) {
  GError* error = nullptr;
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, &error);
  // The registration holds the interface.
  if (info && g_dbus_connection_register_object(connection_, path, info->interfaces[0], &vtable,
                                                data, nullptr, &error) != 0) {
    g_dbus_node_info_unref(info);
    return;
  }
  // Either step can have set the error; info is null when the XML did not parse.
  std::string message = error->message;
  g_error_free(error);
  if (info) g_dbus_node_info_unref(info);
  throw std::runtime_error(std::string("a test peer cannot export ") + path + ": " + message);
}

bool DbusPeer::own_name(const char* name) {
  // If another connection holds the name, the bus answers 3 and the result is false; asking again
  // for a name already owned answers 4, also false.
  constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, kDoNotQueue), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  g_variant_unref(reply);
  return outcome == kPrimaryOwner;
}

}  // namespace quellon::support
