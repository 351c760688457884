#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/gtk/glib/glib_ptr.h"
#include "config/build_config.h"
#include "platform/window.h"

namespace quellon::backend {

// A GTK window holding one WebKit webview under the same label.
class WebviewWindow final : public platform::Window,
                            public std::enable_shared_from_this<WebviewWindow> {
 public:
  struct Callbacks {
    std::function<bool()> close_requested;  // true vetoes the close
    std::function<void(platform::PhysicalSize)> resized;
    std::function<void(platform::PhysicalPosition)> moved;
    std::function<void()> page_committed;  // a new document replaced the old one
    std::function<void()> destroyed;
  };

  WebviewWindow(const config::WindowOptions& options, WebKitUserContentManager* content,
                WebKitWebContext* context);
  ~WebviewWindow() override;

  void connect(Callbacks callbacks);
  void load(const std::string& uri);
  void present_at_creation();
  // Development builds: the WebKit inspector from the context menu and Ctrl+Shift+I.
  void enable_inspector();
  void show_inspector();
  void evaluate_script(const std::string& script);  // main thread
  WebKitWebView* webview() const { return webview_; }
  GtkWindow* gtk_window() const { return window_.get(); }
  GtkBox* bar_box() const { return box_; }
  bool destroyed() const { return destroyed_; }

  const std::string& label() const override { return label_; }
  bool has_position() const override;
  Status<> show() override;
  Status<> hide() override;
  Status<> minimize() override;
  Status<> focus(std::optional<std::string> activation_token = std::nullopt) override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_fullscreen() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_visible() const override;
  Result<platform::PhysicalSize> inner_size() const override;
  Result<platform::PhysicalPosition> outer_position() const override;
  Result<std::vector<platform::MonitorArea>> monitors() const override;
  Status<> set_decorations(bool decorated) override;
  Status<> set_outer_position(platform::PhysicalPosition position) override;
  Status<> set_inner_size(platform::PhysicalSize size) override;
  Status<> maximize() override;
  Status<> set_fullscreen(bool fullscreen) override;

 private:
  Status<> alive() const;
  GdkWindowState state() const;
  int scale() const;
  Status<> request(std::function<void(WebviewWindow&)> action);
  void hide_now();
  void show_again();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_inspector_key(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean on_move_settled(gpointer self);
  void cancel_move_settle();
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

  std::string label_;
  GObjectPtr<GtkWindow> window_;
  WebKitWebView* webview_ = nullptr;
  GtkBox* box_ = nullptr;  // the window's child: bars above the view
  std::atomic<bool> destroyed_{false};
  Callbacks callbacks_;
  // The geometry last seen on screen, for telling moves and resizes apart from repeats.
  platform::PhysicalSize last_size_;
  platform::PhysicalPosition last_position_;
  // A window manager moves a window in steps (maximising drops the border, then moves the frame),
  // and the frame's extents may change a moment after the frame moved: a move is told once the
  // position has settled, so that one move of the window is one Moved.
  guint move_settle_source_ = 0;

  // Until the window manager has mapped the window, the position and size that the program set
  // are its own doing, not the user's: they are not reported as moves or resizes.
  bool on_screen_ = false;
  bool placed_position_ = false;
  bool placed_size_ = false;

  // X forgets a hidden window's place and maximised state; it answers what it had on screen and
  // comes back there when shown again. Without a known position only the states are kept.
  struct HiddenState {
    std::optional<platform::PhysicalPosition> position;
    bool maximized = false;
    bool fullscreen = false;
  };
  std::optional<HiddenState> hidden_;
};

}  // namespace quellon::backend
