#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace quellon::backend {

// Owners of GLib, GObject and GVariant references: each releases its one reference when it goes,
// on every path. `Release` is the function that drops the reference.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* pointer) const {
    Release(pointer);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, ReleaseWith<g_object_unref>>;
using GVariantPtr = std::unique_ptr<GVariant, ReleaseWith<g_variant_unref>>;
// A g_malloc'd block; for an array, the holder frees only the array (as for "^a&s").
template <class T>
using GMemoryPtr = std::unique_ptr<T, ReleaseWith<g_free>>;
using GCharPtr = GMemoryPtr<char>;
using GUriPtr = std::unique_ptr<GUri, ReleaseWith<g_uri_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using GDBusNodeInfoPtr = std::unique_ptr<GDBusNodeInfo, ReleaseWith<g_dbus_node_info_unref>>;
using GErrorPtr = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GVariantIterPtr = std::unique_ptr<GVariantIter, ReleaseWith<g_variant_iter_free>>;

// A new reference to `object`, owned.
template <class T>
GObjectPtr<T> add_ref(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

// Takes a floating or new GVariant: sinks a floating one, so the holder owns one reference either
// way.
inline GVariantPtr sink(GVariant* value) {
  return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

// Receives the GError of a GLib call and frees it. Pass `out()` where the call asks for GError**.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() {
    if (error_) g_error_free(error_);
  }

  GError** out() { return &error_; }
  bool is_set() const { return error_ != nullptr; }
  // Whether the call ended because its GCancellable was cancelled.
  bool cancelled() const { return g_error_matches(error_, G_IO_ERROR, G_IO_ERROR_CANCELLED); }
  // The error's message ("" when none was set).
  std::string message() const { return error_ ? error_->message : ""; }
  // The message without the name of the remote error that D-Bus puts in front of it.
  std::string remote_message() {
    if (error_) g_dbus_error_strip_remote_error(error_);
    return message();
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace quellon::backend
