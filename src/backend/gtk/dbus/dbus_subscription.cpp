/*
 * Subscribes to all signals of one interface at one path and picks the entry by name in the
 * callback. GDBus holds a raw pointer to the subscription, so the destructor unsubscribes before
 * the entries go.
 */
#include "backend/gtk/dbus/dbus_subscription.h"

#include <algorithm>
#include <string>

namespace quellon::backend {

DbusSubscription::DbusSubscription(GDBusConnection* connection, const char* sender,
                                   const char* interface, const char* path,
                                   std::vector<DbusSignal> signals)
    : connection_(add_ref(connection)), signals_(std::move(signals)) {
  id_ = g_dbus_connection_signal_subscribe(connection, sender, interface, nullptr, path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
}

DbusSubscription::~DbusSubscription() {
  g_dbus_connection_signal_unsubscribe(connection_.get(), id_);
}

void DbusSubscription::on_signal(GDBusConnection*, const char* sender, const char*, const char*,
                                 const char* signal, GVariant* parameters, gpointer data) {
  const auto& signals = static_cast<DbusSubscription*>(data)->signals_;
  auto entry = std::find_if(signals.begin(), signals.end(),
                            [&](const DbusSignal& s) { return s.name == signal; });
  // The type check lets a handler unpack its arguments without checking them again. The signature
  // is copied into a string because a string_view need not end in the null that G_VARIANT_TYPE
  // relies on.
  if (!sender || entry == signals.end() ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(std::string(entry->signature).c_str())))
    return;
  // A copy: what hears it may end the subscription.
  auto hear = entry->hear;
  hear(sender, parameters);
}

}  // namespace quellon::backend
