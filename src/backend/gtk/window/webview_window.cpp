/*
 * Wraps a GTK window holding a web view behind an interface in physical pixels, while GTK counts
 * in logical ones. Show, hide, focus and minimize are handed to the main thread; the other
 * operations that return a result assert that they already run there. Configure events report
 * moves and resizes, and the placed flags hold back those that the program caused before the
 * window was mapped. While the window is hidden, its position and state are kept aside, so that
 * queries still answer and showing can restore them. Once the window is destroyed, these
 * operations fail.
 */
#include "backend/gtk/window/webview_window.h"

#include "backend/gtk/app/display_server.h"
#include "backend/gtk/glib/main_thread.h"
#include "backend/gtk/window/script_dialogs.h"
#include "backend/gtk/window/work_area_fit.h"
#include "common/main_thread.h"

namespace quellon::backend {
namespace {

constexpr const char* kDestroyedText = "the window no longer exists";
constexpr const char* kNoPositionText = "the display server does not tell or take window positions";
// A drag sends a stream of configure events; the position is looked at only after this long
// without a new one.
constexpr guint kMoveSettleMs = 200;

}  // namespace

WebviewWindow::WebviewWindow(const config::WindowOptions& options,
                             WebKitUserContentManager* content, WebKitWebContext* context)
    : label_(options.label) {
  // The reference held here keeps the GtkWindow object valid after GTK has destroyed it, so the
  // destructor can still disconnect from it.
  window_.reset(GTK_WINDOW(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
  gtk_window_set_title(window_.get(), options.title.c_str());
  gtk_window_set_default_size(window_.get(), options.width, options.height);
  gtk_window_set_resizable(window_.get(), options.resizable);
  gtk_window_set_decorated(window_.get(), options.decorated);
  gtk_window_set_deletable(window_.get(), options.closable);

  // Both properties can be given only at construction, hence g_object_new.
  webview_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content, nullptr));
  // The minimum applies to the content, which is the window's inner size.
  gtk_widget_set_size_request(GTK_WIDGET(webview_), options.min_width, options.min_height);
  // Bars (a hung page) go above the view.
  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Packed from the end, the view leaves the start of the box to the bars and takes all the
  // remaining height.
  gtk_box_pack_end(box_, GTK_WIDGET(webview_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(box_));
  fit_window_to_work_area(window_.get(), GTK_WIDGET(webview_), options);
  answer_script_dialogs(webview_);
  // Only the contents are shown here; the window itself stays hidden until it is presented or
  // shown.
  gtk_widget_show(GTK_WIDGET(webview_));
  gtk_widget_show(GTK_WIDGET(box_));
  // Asked before the window is mapped, so that it comes up in this state.
  if (options.maximized) gtk_window_maximize(window_.get());
  if (options.fullscreen) gtk_window_fullscreen(window_.get());
}

WebviewWindow::~WebviewWindow() {
  // The timer holds a raw pointer to this object and must not fire after it is gone.
  cancel_move_settle();
  // The handlers were connected with this object as their data; none may run after it is gone.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  // After a destroy, on_destroy has already disconnected the view, and `webview_` may no longer
  // point to a live object.
  if (!destroyed_) g_signal_handlers_disconnect_by_data(webview_, this);
}

// To be called once, as a second call would connect the handlers twice. `destroyed_` is set by a
// handler connected here, so the end of the window goes unnoticed before this call.
void WebviewWindow::connect(Callbacks callbacks) {
  callbacks_ = std::move(callbacks);
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_.get(), "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(on_load_changed), this);
}

void WebviewWindow::load(const std::string& uri) {
  webkit_web_view_load_uri(webview_, uri.c_str());
}

void WebviewWindow::present_at_creation() {
  gtk_widget_show(GTK_WIDGET(window_.get()));
  gtk_window_present(window_.get());
}

void WebviewWindow::enable_inspector() {
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(webview_), TRUE);
  g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(on_inspector_key), this);
}

void WebviewWindow::show_inspector() {
  webkit_web_inspector_show(webkit_web_view_get_inspector(webview_));
}

gboolean WebviewWindow::on_inspector_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != (GDK_CONTROL_MASK | GDK_SHIFT_MASK) ||
      gdk_keyval_to_lower(event->keyval) != GDK_KEY_i)
    return FALSE;
  static_cast<WebviewWindow*>(self)->show_inspector();
  return TRUE;
}

void WebviewWindow::evaluate_script(const std::string& script) {
  if (destroyed_) return;
  // No callback is passed, so neither the script's result nor an error in it is seen here.
  webkit_web_view_evaluate_javascript(webview_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

Status<> WebviewWindow::alive() const {
  assert_main_thread("a window operation other than show, hide, minimize and focus");
  if (destroyed_) return fail(kDestroyedText);
  return Ok{};
}

// Ok means that the action was handed over, not that it took effect. The window may go before the
// action's turn, so the action holds only a weak reference and `destroyed_` is checked again. The
// object must be owned by a shared_ptr, or the weak reference is empty and nothing runs.
Status<> WebviewWindow::request(std::function<void(WebviewWindow&)> action) {
  if (destroyed_) return fail(kDestroyedText);
  std::weak_ptr<WebviewWindow> weak = weak_from_this();
  run_on_main([weak, action = std::move(action)] {
    if (auto self = weak.lock(); self && !self->destroyed_) action(*self);
  });
  return Ok{};
}

Status<> WebviewWindow::show() {
  return request([](WebviewWindow& self) {
    // Comes before the window is shown: on a mapped window show_again returns early, and the old
    // position would not be restored.
    self.show_again();
    gtk_widget_show(GTK_WIDGET(self.window_.get()));
  });
}

Status<> WebviewWindow::hide() {
  return request([](WebviewWindow& self) { self.hide_now(); });
}

Status<> WebviewWindow::focus(std::optional<std::string> activation_token) {
  return request([token = std::move(activation_token)](WebviewWindow& self) {
    self.show_again();  // presenting shows a hidden window too
    // X11 reads the startup id's timestamp, Wayland hands the token to xdg-activation.
    if (token) gtk_window_set_startup_id(self.window_.get(), token->c_str());
    gtk_window_present_with_time(self.window_.get(), GDK_CURRENT_TIME);
  });
}

Status<> WebviewWindow::minimize() {
  return request([](WebviewWindow& self) {
    // Asked before the window is shown, the window manager maps it iconified.
    gtk_window_iconify(self.window_.get());
    self.show_again();
    gtk_widget_show(GTK_WIDGET(self.window_.get()));
  });
}

void WebviewWindow::hide_now() {
  // Only a mapped window is recorded, and only once, so a second hide does not overwrite the saved
  // state.
  if (gtk_widget_get_mapped(GTK_WIDGET(window_.get())) && !hidden_) {
    // Read before `hidden_` is set, so that the queries give the live state and not a saved one.
    // The results hold values because request() has ruled out a destroyed window.
    HiddenState state{std::nullopt, *is_maximized(), *is_fullscreen()};
    if (has_position()) state.position = *outer_position();
    hidden_ = state;
  }
  // Until the next map event, moves and sizes set through this class count as placement.
  on_screen_ = false;
  gtk_widget_hide(GTK_WIDGET(window_.get()));
}

// The window manager places a window that is mapped again as if it were new: a hidden window is
// put back where it was, unless it was maximised or full screen, which it comes back as.
void WebviewWindow::show_again() {
  if (!hidden_ || gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) return;
  if (hidden_->position && !hidden_->maximized && !hidden_->fullscreen) {
    // The saved position is physical and GTK wants a logical one: x = 200 at scale 2 moves to 100.
    gtk_window_move(window_.get(), hidden_->position->x / scale(), hidden_->position->y / scale());
    // Keeps the configure events of this placement from being reported as moves; on_map clears it.
    placed_position_ = true;
  }
  // Also cleared when nothing was moved, so that the queries return to the live state.
  hidden_.reset();
}

// There is no GdkWindow until the window is realized; zero then stands for none of the states.
GdkWindowState WebviewWindow::state() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_.get()));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

int WebviewWindow::scale() const {
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
}

// Under Wayland GTK answers a decoration offset for the position and ignores moves.
bool WebviewWindow::has_position() const {
  return is_x11(gtk_widget_get_display(GTK_WIDGET(window_.get())));
}

Result<bool> WebviewWindow::is_maximized() const {
  QUELLON_TRY(alive());
  if (hidden_) return hidden_->maximized;
  // The display's own state, not GTK's copy: under Wayland the resize to the maximised size is
  // handled before GTK's copy learns of the maximising, and would count as the user's resize.
  return (state() & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

// The saved state has no field for this, so a hidden window too is answered from the display's
// state.
Result<bool> WebviewWindow::is_minimized() const {
  QUELLON_TRY(alive());
  return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> WebviewWindow::is_fullscreen() const {
  QUELLON_TRY(alive());
  if (hidden_) return hidden_->fullscreen;
  return (state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> WebviewWindow::is_decorated() const {
  QUELLON_TRY(alive());
  return static_cast<bool>(gtk_window_get_decorated(window_.get()));
}

Result<bool> WebviewWindow::is_resizable() const {
  QUELLON_TRY(alive());
  return static_cast<bool>(gtk_window_get_resizable(window_.get()));
}

// This is GTK's visible flag, which stays set while the window is minimized.
Result<bool> WebviewWindow::is_visible() const {
  QUELLON_TRY(alive());
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_.get())));
}

Result<platform::PhysicalSize> WebviewWindow::inner_size() const {
  QUELLON_TRY(alive());
  int width = 0, height = 0;
  gtk_window_get_size(window_.get(), &width, &height);
  // Logical to physical: 800 by 600 at scale 2 gives 1600 by 1200.
  return platform::PhysicalSize{static_cast<uint32_t>(width * scale()),
                                static_cast<uint32_t>(height * scale())};
}

Result<platform::PhysicalPosition> WebviewWindow::outer_position() const {
  QUELLON_TRY(alive());
  if (!has_position()) return fail(kNoPositionText);
  // The saved position has a value here: hide_now fills it whenever has_position() holds, which
  // was checked just above.
  if (hidden_) return *hidden_->position;
  // The top-left corner of the window manager's frame.
  int x = 0, y = 0;
  gtk_window_get_position(window_.get(), &x, &y);
  return platform::PhysicalPosition{x * scale(), y * scale()};
}

Result<std::vector<platform::MonitorArea>> WebviewWindow::monitors() const {
  QUELLON_TRY(alive());
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
  std::vector<platform::MonitorArea> areas;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    // Each monitor is scaled by its own factor, not the window's: 1920 by 1080 at factor 2 gives
    // 3840 by 2160, and its origin is scaled likewise.
    int factor = gdk_monitor_get_scale_factor(monitor);
    areas.push_back(
        {{r.x * factor, r.y * factor},
         {static_cast<uint32_t>(r.width * factor), static_cast<uint32_t>(r.height * factor)}});
  }
  return areas;
}

Status<> WebviewWindow::set_decorations(bool decorated) {
  QUELLON_TRY(alive());
  gtk_window_set_decorated(window_.get(), decorated);
  return Ok{};
}

Status<> WebviewWindow::set_outer_position(platform::PhysicalPosition position) {
  QUELLON_TRY(alive());
  if (!has_position()) return fail(kNoPositionText);
  // The division drops a remainder: x = 101 at scale 2 moves to 50, which reads back as 100.
  gtk_window_move(window_.get(), position.x / scale(), position.y / scale());
  // Only a move made before the window is mapped counts as placement; on a window already on
  // screen it is reported through `moved` like the user's own.
  if (!on_screen_) placed_position_ = true;
  // show_again moves the window to the saved position, so a move made while hidden has to replace
  // it.
  if (hidden_) hidden_->position = position;
  return Ok{};
}

Status<> WebviewWindow::set_inner_size(platform::PhysicalSize size) {
  QUELLON_TRY(alive());
  int width = static_cast<int>(size.width) / scale();
  int height = static_cast<int>(size.height) / scale();
  // Checked after the division, so a width of 1 at scale 2, which becomes 0, is refused too.
  if (width <= 0 || height <= 0) return fail("invalid window size");
  gtk_window_resize(window_.get(), width, height);
  if (!on_screen_) placed_size_ = true;
  return Ok{};
}

Status<> WebviewWindow::maximize() {
  QUELLON_TRY(alive());
  gtk_window_maximize(window_.get());
  // Maximizing changes both place and size, so both reports are held back until the map event.
  if (!on_screen_) placed_position_ = placed_size_ = true;
  // While hidden, is_maximized answers from the saved state, and show_again then skips the move.
  if (hidden_) hidden_->maximized = true;
  return Ok{};
}

Status<> WebviewWindow::set_fullscreen(bool fullscreen) {
  QUELLON_TRY(alive());
  if (fullscreen)
    gtk_window_fullscreen(window_.get());
  else
    gtk_window_unfullscreen(window_.get());
  if (!on_screen_ && fullscreen) placed_position_ = placed_size_ = true;
  if (hidden_) hidden_->fullscreen = fullscreen;
  return Ok{};
}

gboolean WebviewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // TRUE keeps the window open; without a callback the result is FALSE and GTK destroys it.
  return self->callbacks_.close_requested && self->callbacks_.close_requested();
}

gboolean WebviewWindow::on_configure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // What X reports about a window that is not shown is no move of it.
  if (!gtk_widget_get_mapped(widget)) return FALSE;
  // `on_screen_` turns true only in on_map, so events before the map event belong to the
  // placement.
  bool placing = !self->on_screen_;
  auto size = self->inner_size();
  if (size.ok() && !(*size == self->last_size_)) {
    // Remembered even when the report is held back, so that the same size is not reported later as
    // a change.
    self->last_size_ = *size;
    if (!(placing && self->placed_size_) && self->callbacks_.resized)
      self->callbacks_.resized(*size);
  }
  if (!(placing && self->placed_position_) && self->has_position()) {
    // Each event restarts the wait: events at 0, 50 and 100 ms lead to one check at about 300 ms.
    self->cancel_move_settle();
    self->move_settle_source_ = g_timeout_add(kMoveSettleMs, on_move_settled, self);
  }
  return FALSE;
}

gboolean WebviewWindow::on_move_settled(gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise
  // cancel_move_settle could later remove a source that no longer exists.
  self->move_settle_source_ = 0;
  auto position = self->outer_position();
  // A resize that leaves the corner in place also starts the timer; the comparison keeps it from
  // being reported as a move.
  if (position.ok() && !(*position == self->last_position_)) {
    self->last_position_ = *position;
    if (self->callbacks_.moved) self->callbacks_.moved(*position);
  }
  return G_SOURCE_REMOVE;
}

void WebviewWindow::cancel_move_settle() {
  if (move_settle_source_ != 0) g_source_remove(move_settle_source_);
  move_settle_source_ = 0;
}

gboolean WebviewWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Placed: where the program put the window is where the user's changes start from.
  if (auto size = self->inner_size(); size.ok() && self->placed_size_) self->last_size_ = *size;
  if (auto position = self->outer_position(); position.ok() && self->placed_position_)
    self->last_position_ = *position;
  // Later configure events are reported again. The placed flags are cleared only now because the
  // two checks above read them.
  self->on_screen_ = true;
  self->placed_position_ = self->placed_size_ = false;
  return FALSE;
}

void WebviewWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // This object can outlive the GTK window; from here on a queued action is dropped instead of
  // reaching a destroyed widget.
  self->destroyed_ = true;
  self->cancel_move_settle();
  // Done while the view is still valid, since the destructor skips it once `destroyed_` is set.
  g_signal_handlers_disconnect_by_data(self->webview_, self);
  // Told after the destroy emission: the owner may drop the last reference to this object.
  if (auto callback = self->callbacks_.destroyed) run_when_idle(std::move(callback));
}

void WebviewWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebviewWindow*>(data);
  // Of the load events only the commit is passed on, the point at which content of the new page
  // starts to arrive.
  if (event == WEBKIT_LOAD_COMMITTED && self->callbacks_.page_committed)
    self->callbacks_.page_committed();
}

}  // namespace quellon::backend
