#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/gtk/app/color_scheme.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/window/bridge_transport.h"
#include "backend/gtk/window/load_recovery.h"
#include "backend/gtk/window/webview_window.h"
#include "bridge/request_handler.h"
#include "common/task_pool.h"
#include "config/build_config.h"
#include "platform/app.h"
#include "platform/directories.h"
#include "platform/services.h"

namespace quellon::backend {

// The application on GTK and WebKitGTK: its services in registration order, its windows, the
// bridge and the event loop.
class GtkApp final : public platform::App {
 public:
  // Update checks and installs are the only tasks; a page that starts many waits for these.
  static constexpr size_t kMaxTaskThreads = 4;

  // Returns whether to veto the close of the window with this label.
  using CloseHandler = std::function<bool(const std::string& label)>;
  using SetupHook = std::function<Status<>()>;

  GtkApp(const config::BuildConfig& config, std::string invoke_key,
         const platform::Directories& directories);
  ~GtkApp() override;

  void add_service(platform::Service service);

  // Runs each service's setup in registration order, then opens the window system.
  Status<> build();
  // Registers the services' page operations and the event operations with the bridge.
  void attach_bridge(bridge::RequestHandler& handler);

  // Creates the configured windows, calls `setup` from the loop, and runs the loop. Returns the
  // exit code, or the error of `setup`, which ends the loop before any exit hook runs.
  Result<int> run(SetupHook setup, const CloseHandler& on_close);

  std::shared_ptr<platform::Window> window(std::string_view label) override;
  platform::EventEmitter& events() override;
  Status<> request_exit(int code) override;
  [[noreturn]] void exit_now(int code) override;
  [[noreturn]] void restart(std::vector<std::string> environment) override;
  void post_to_main(std::function<void()> task) override;

  // After build(): the engine's context, for what watches it (downloads).
  WebKitWebContext* web_context() const { return context_.get(); }
  // The window with this label as the backend holds it, for what watches its web view.
  std::shared_ptr<WebviewWindow> webview_window(const std::string& label) { return find(label); }

  // The work that runs off the main thread; stopped, and its threads joined, when the loop ends.
  TaskPool& tasks() { return tasks_; }

 private:
  void set_default_window_icon();
  std::shared_ptr<WebviewWindow> find(const std::string& label);
  void create_main_window(const CloseHandler& on_close);
  void end_session_on_signals();
  WebKitWebContext* persistent_web_context() const;
  // The web process died early twice: the choice is remembered and the shell starts again.
  void restart_with_safe_graphics();
  // Replaces the process with the launcher beside the shell's executable (the installed command,
  // which starts the shell again), in the environment without the engine's entries and with
  // restart_environment_ added.
  void start_again();

  const config::BuildConfig& config_;
  std::string invoke_key_;
  const platform::Directories& directories_;
  std::string launcher_;
  platform::Services services_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<ColorSchemeFollower> color_scheme_;
  std::unique_ptr<BridgeTransport> transport_;
  std::unique_ptr<LoadRecovery> recovery_;  // the main window's; main thread
  bool safe_graphics_ = false;
  bool exiting_ = false;  // main thread
  TaskPool tasks_{kMaxTaskThreads};

  std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WebviewWindow>, std::less<>> windows_;

  std::atomic<bool> loop_running_{false};
  std::atomic<bool> restart_requested_{false};
  std::vector<std::string> restart_environment_;  // set before restart_requested_
  int exit_code_ = 0;
};

}  // namespace quellon::backend
