#pragma once

#include <gio/gio.h>

#include <functional>
#include <string_view>
#include <vector>

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {

// One signal a subscription hears: its name, the tuple type of its arguments, and what hears it.
struct DbusSignal {
  std::string_view name;
  std::string_view signature;  // e.g. "(us)"; "()" for none
  std::function<void(const char* sender, GVariant* parameters)> hear;
};

// The signals of one interface at one path from one sender (a well-known name: whoever owns it
// now), each handed to the entry of its name when its arguments have the entry's type and it has
// a sender; others are dropped. Heard on the thread-default main context of the subscription;
// unsubscribed when this goes.
class DbusSubscription {
 public:
  DbusSubscription(GDBusConnection* connection, const char* sender, const char* interface,
                   const char* path, std::vector<DbusSignal> signals);
  ~DbusSubscription();
  DbusSubscription(const DbusSubscription&) = delete;
  DbusSubscription& operator=(const DbusSubscription&) = delete;

 private:
  static void on_signal(GDBusConnection*, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);

  GObjectPtr<GDBusConnection> connection_;
  std::vector<DbusSignal> signals_;
  guint id_ = 0;
};

}  // namespace quellon::backend
