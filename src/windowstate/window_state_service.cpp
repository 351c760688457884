/*
 * Keeps one record per window label, fed by the state file at load, by move and resize events, and
 * by querying the window at close and save. A restore applies a record to its window; a save
 * refreshes the records of existing windows and writes them all. load() has to run before the
 * first window is ready, or there is nothing to restore, and on_window_ready creates the entry
 * without which the event hooks ignore a window. Window queries can fail, so records are changed
 * only once the needed answers are in.
 */
#include "windowstate/window_state_service.h"

#include <utility>

#include "common/atomic_file.h"
#include "windowstate/placement.h"
#include "windowstate/state_file.h"

namespace quellon::windowstate {
namespace {

using platform::Window;

// Applies a saved record: decorations, position, size, maximised, full screen, then show and
// focus. Where the display server places windows itself, the position is left to it.
Status<> apply_record(Window& window, const WindowStateRecord& record, StateFlags flags) {
  if (has_any(flags, StateFlags::Decorations)) {
    QUELLON_TRY(window.set_decorations(record.decorated));
  }
  if (has_any(flags, StateFlags::Position) && window.has_position()) {
    // A failing query here ends the restore before size and the later parts are applied.
    auto monitors = QUELLON_TRY_VALUE(window.monitors());
    // A position on a display that is gone would leave the window out of reach.
    if (rectangle_on_monitors(record, monitors)) {
      QUELLON_TRY(window.set_outer_position(restore_position(record)));
    }
  }
  if (has_any(flags, StateFlags::Size)) {
    QUELLON_TRY(window.set_inner_size({record.width, record.height}));
  }
  // Position and size are set before this, so that they are the state the window returns to when
  // unmaximised. A false value does not unmaximise the window, whereas full screen below is set
  // either way.
  if (has_any(flags, StateFlags::Maximized) && record.maximized) {
    QUELLON_TRY(window.maximize());
  }
  if (has_any(flags, StateFlags::Fullscreen)) {
    QUELLON_TRY(window.set_fullscreen(record.fullscreen));
  }
  // A record with visible = false does not hide the window; it only leaves out showing and
  // focusing it.
  if (has_any(flags, StateFlags::Visible) && record.visible) {
    QUELLON_TRY(window.show());
    QUELLON_TRY(window.focus());
  }
  return Ok{};
}

Status<> show_and_focus(Window& window) {
  QUELLON_TRY(window.show());
  return window.focus();
}

// Stores the queried value in `out`; the error of a failing query is passed on.
template <class T>
Status<> query(Result<T> answer, T& out) {
  // On failure the macro returns before the assignment, so `out` keeps its value. Turning each
  // answer into a Status lets on_resized chain its queries with ||.
  out = QUELLON_TRY_VALUE(std::move(answer));
  return Ok{};
}

// Refreshes `record` from the window. A maximised or minimised window keeps the size and position
// of its last normal state, so that restoring it brings that state back. A window without a known
// position keeps the recorded one, which a session on another display server may have written.
Status<> refresh_record(const Window& window, WindowStateRecord& record, StateFlags flags) {
  // Fields are written one after another, so a failing query leaves `record` partly refreshed.
  // Callers therefore pass a copy and store it only on success.
  bool maximized = false;
  bool minimized = false;
  // Size and Position need this answer even without the Maximized flag, because `normal` below
  // depends on it.
  if (has_any(flags, StateFlags::Size | StateFlags::Position | StateFlags::Maximized)) {
    maximized = QUELLON_TRY_VALUE(window.is_maximized());
  }
  if (has_any(flags, StateFlags::Size | StateFlags::Position)) {
    minimized = QUELLON_TRY_VALUE(window.is_minimized());
  }
  if (has_any(flags, StateFlags::Maximized)) record.maximized = maximized;
  if (has_any(flags, StateFlags::Fullscreen)) {
    record.fullscreen = QUELLON_TRY_VALUE(window.is_fullscreen());
  }
  if (has_any(flags, StateFlags::Decorations)) {
    record.decorated = QUELLON_TRY_VALUE(window.is_decorated());
  }
  if (has_any(flags, StateFlags::Visible)) {
    record.visible = QUELLON_TRY_VALUE(window.is_visible());
  }
  bool normal = !maximized && !minimized;
  if (has_any(flags, StateFlags::Size) && normal) {
    const platform::PhysicalSize size = QUELLON_TRY_VALUE(window.inner_size());
    // A size with a zero side would overwrite the last usable one, so it is dropped.
    if (size.width > 0 && size.height > 0) {
      record.width = size.width;
      record.height = size.height;
    }
  }
  if (has_any(flags, StateFlags::Position) && normal && window.has_position()) {
    const platform::PhysicalPosition position = QUELLON_TRY_VALUE(window.outer_position());
    record.x = position.x;
    record.y = position.y;
  }
  return Ok{};
}

}  // namespace

WindowStateService::WindowStateService(ConfigDirResolver config_dir)
    : config_dir_(std::move(config_dir)) {}

Result<std::filesystem::path> WindowStateService::state_file_path() const {
  auto dir = QUELLON_TRY_VALUE(config_dir_());
  return dir / kStateFileName;
}

void WindowStateService::load() {
  // Reading and parsing happen before the mutex is taken. The cache is replaced even after a
  // failure, so no record from before the call survives.
  StateCache loaded;
  if (auto path = state_file_path(); path.ok()) {
    if (auto text = read_file(*path); text.ok()) {
      if (auto parsed = parse_state_file(*text)) loaded = std::move(*parsed);
    }
  }
  std::lock_guard lock(cache_mutex_);
  cache_ = std::move(loaded);
}

// restore() has released both of its locks by the time the cache is locked here; std::mutex is not
// recursive, so holding on to it would block this thread.
void WindowStateService::on_window_ready(Window& window) {
  (void)restore(window, StateFlags::All);
  std::lock_guard lock(cache_mutex_);
  // Leaves an existing record alone. It matters when the capture inside restore failed and stored
  // nothing: the default record added here lets later events be recorded.
  cache_.try_emplace(window.label());
}

Status<> WindowStateService::restore(Window& window, StateFlags flags) {
  std::lock_guard guard(restore_guard_);
  // Held while the window is being changed. A move or resize reported from inside the restore
  // gives up at the guard, so it does not reach this mutex, which the thread already holds.
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(window.label());
  // The placeholder that on_window_ready adds is a default record, so it leads to a capture and
  // not to a window of size 0 x 0.
  if (it == cache_.end() || it->second.is_default()) return capture_unlocked(window, flags);
  return apply_record(window, WindowStateRecord(it->second), flags);
}

// The caller must hold cache_mutex_; locking it here again would block. The record is built from
// scratch and stored at the end, so parts outside `flags` get their defaults and a failing query
// stores nothing.
Status<> WindowStateService::capture_unlocked(Window& window, StateFlags flags) {
  WindowStateRecord record;
  if (has_any(flags, StateFlags::Size)) {
    const platform::PhysicalSize size = QUELLON_TRY_VALUE(window.inner_size());
    record.width = size.width;
    record.height = size.height;
  }
  if (has_any(flags, StateFlags::Position) && window.has_position()) {
    const platform::PhysicalPosition position = QUELLON_TRY_VALUE(window.outer_position());
    record.x = position.x;
    record.y = position.y;
  }
  if (has_any(flags, StateFlags::Maximized)) {
    record.maximized = QUELLON_TRY_VALUE(window.is_maximized());
  }
  if (has_any(flags, StateFlags::Visible)) {
    record.visible = QUELLON_TRY_VALUE(window.is_visible());
  }
  if (has_any(flags, StateFlags::Decorations)) {
    record.decorated = QUELLON_TRY_VALUE(window.is_decorated());
  }
  if (has_any(flags, StateFlags::Fullscreen)) {
    record.fullscreen = QUELLON_TRY_VALUE(window.is_fullscreen());
  }
  cache_[window.label()] = record;
  // Shows the window even when is_visible() has just answered false; one created hidden with
  // nothing saved would otherwise stay hidden.
  if (has_any(flags, StateFlags::Visible)) return show_and_focus(window);
  return Ok{};
}

void WindowStateService::on_resized(Window& window, platform::PhysicalSize size) {
  // Calls RestoreGuard::try_lock, which fails at once, without waiting, whether the restore runs
  // on this thread or on another.
  std::unique_lock guard(restore_guard_, std::try_to_lock);
  if (!guard.owns_lock()) return;
  // An undecorated or fixed-size window that reports itself maximised is only covering the
  // screen; its size is still the user's.
  bool maximized = false, decorated = false, resizable = false, minimized = false;
  // If one answer is missing it is unclear whether the size is the user's, so the event is dropped
  // and the record stays.
  if (!query(window.is_maximized(), maximized).ok() ||
      !query(window.is_decorated(), decorated).ok() ||
      !query(window.is_resizable(), resizable).ok() ||
      !query(window.is_minimized(), minimized).ok())
    return;
  // A decorated, resizable window of 1200 x 800 that is maximised to 1920 x 1080 keeps 1200 x 800
  // in its record.
  if (minimized || (decorated && resizable && maximized)) return;
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(window.label());
  if (it == cache_.end()) return;
  it->second.width = size.width;
  it->second.height = size.height;
}

void WindowStateService::on_moved(Window& window, platform::PhysicalPosition position) {
  std::unique_lock guard(restore_guard_, std::try_to_lock);
  if (!guard.owns_lock()) return;
  bool minimized = false;
  // Unlike a resize, the move of a maximised window is recorded, since that move is what puts the
  // normal position into prev_x and prev_y.
  if (!query(window.is_minimized(), minimized).ok() || minimized) return;
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(window.label());
  if (it == cache_.end()) return;
  WindowStateRecord& record = it->second;
  // The old position must be saved before it is overwritten: a move from (100, 50) to (0, 0)
  // leaves prev at (100, 50).
  record.prev_x = record.x;
  record.prev_y = record.y;
  record.x = position.x;
  record.y = position.y;
}

// Only the cache is refreshed; the file is written by a later save, when this window may no longer
// exist. If a query fails, the record keeps what the move and resize events left in it.
void WindowStateService::on_close_requested(Window& window) {
  (void)update_from_window(window, StateFlags::All);
}

Status<> WindowStateService::update_from_window(Window& window, StateFlags flags) {
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(window.label());
  // An unknown label is not an error: there is no record to refresh, and none is created.
  if (it == cache_.end()) return Ok{};
  WindowStateRecord updated = it->second;
  QUELLON_TRY(refresh_record(window, updated, flags));
  it->second = updated;
  return Ok{};
}

Status<> WindowStateService::save(const WindowLookup& lookup, StateFlags flags) {
  // Resolved first, so that without a directory the save fails before any record is touched.
  auto path = QUELLON_TRY_VALUE(state_file_path());
  std::string text;
  {
    // Held from the first refresh to the finished text, so no event can change a record in
    // between. It is released before the disk is touched, so a slow write does not hold up the
    // event hooks.
    std::lock_guard lock(cache_mutex_);
    for (auto& [label, record] : cache_) {
      auto window = lookup(label);
      if (!window) continue;
      WindowStateRecord updated = record;
      // One failing query ends the save with the file on disk unchanged; records refreshed earlier
      // in the loop stay refreshed.
      QUELLON_TRY(refresh_record(*window, updated, flags));
      record = updated;
    }
    text = serialise_state_file(cache_);
  }
  QUELLON_TRY(ensure_directory(path.parent_path()));
  return write_file_atomically(path, text);
}

void WindowStateService::save_at_exit(const WindowLookup& lookup) {
  (void)save(lookup, StateFlags::All);
}

std::optional<WindowStateRecord> WindowStateService::cached(std::string_view label) const {
  std::lock_guard lock(cache_mutex_);
  auto it = cache_.find(label);
  if (it == cache_.end()) return std::nullopt;
  // Returns a copy, which stays valid after the mutex is released and the cache changes.
  return it->second;
}

}  // namespace quellon::windowstate
