#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "platform/window.h"
#include "windowstate/restore_guard.h"
#include "windowstate/state_flags.h"
#include "windowstate/window_state_record.h"

namespace quellon::windowstate {

// Resolves the per-user configuration directory that holds the state file.
using ConfigDirResolver = std::function<Result<std::filesystem::path>()>;

// The window with this label, or null when it no longer exists.
using WindowLookup = std::function<std::shared_ptr<platform::Window>(const std::string& label)>;

// Remembers each window's size, position and state across runs. The hooks run on the main
// thread; the cache is guarded by its own mutex, and a restore holds the restore guard (always
// taken before the cache mutex) so that the changes it makes are not recorded as the user's.
class WindowStateService {
 public:
  explicit WindowStateService(ConfigDirResolver config_dir);

  // At setup: reads the state file into the cache. Any failure leaves the cache empty.
  void load();

  // For every window the shell creates: restores it with All (errors ignored) and makes sure the
  // cache has a record for it. The caller then routes the window's events to the hooks below.
  void on_window_ready(platform::Window& window);

  // Applies the cached record to the window, or, with none saved, records the window's current
  // state and shows and focuses it when `flags` has Visible. The first failing window operation
  // ends the restore with its error.
  Status<> restore(platform::Window& window, StateFlags flags);

  // Window events. Skipped while a restore runs; only a record already cached changes.
  void on_resized(platform::Window& window, platform::PhysicalSize size);
  void on_moved(platform::Window& window, platform::PhysicalPosition position);
  void on_close_requested(platform::Window& window);

  // Refreshes the window's cached record from the window itself. Size and position stay as they
  // were while the window is maximised or minimised, and the position also while the display
  // server does not tell it. The first failing query ends the update and
  // leaves the record unchanged.
  Status<> update_from_window(platform::Window& window, StateFlags flags);

  // Updates the record of every window that still exists, then writes the whole cache to the
  // state file atomically, creating the directory. Records of closed windows are written as last
  // updated.
  Status<> save(const WindowLookup& lookup, StateFlags flags);

  // The exit hook: save with All, every error dropped.
  void save_at_exit(const WindowLookup& lookup);

  // One of contract::kWindowStateOperations: save_window_state ({"flags"}) saves and restore_state
  // ({"label", "flags"}) restores that window, both answering null; filename answers the state
  // file's name. The access policy keeps them from the page in this application.
  Result<Json> handle_page_operation(std::string_view operation, const Json& args,
                                     const WindowLookup& lookup);

  // The cached record for `label`, if any.
  std::optional<WindowStateRecord> cached(std::string_view label) const;

 private:
  Result<std::filesystem::path> state_file_path() const;
  Status<> capture_unlocked(platform::Window& window, StateFlags flags);

  ConfigDirResolver config_dir_;
  RestoreGuard restore_guard_;
  mutable std::mutex cache_mutex_;
  StateCache cache_;
};

}  // namespace quellon::windowstate
