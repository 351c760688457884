#include "backend/gtk/app/gtk_app.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "backend/gtk/app/color_scheme.h"
#include "backend/gtk/app/engine_settings.h"
#include "backend/gtk/app/exit_notice.h"
#include "backend/gtk/app/graphics_drivers.h"
#include "backend/gtk/app/private_website_data.h"
#include "backend/gtk/app/spell_checking.h"
#include "backend/gtk/app/web_process_settings.h"
#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/glib/main_thread.h"
#include "backend/gtk/processes/engine_environment.h"
#include "backend/gtk/window/back_forward.h"
#include "backend/gtk/window/clipboard_permission.h"
#include "backend/gtk/window/view_keys.h"
#include "bridge/page_scripts.h"
#include "common/log.h"
#include "common/posix.h"
#include "config/program_names.h"
#include "view/view_preferences.h"

namespace quellon::backend {
namespace {

// Web pages only: the shell's own pages (no origin) never get the bridge.
constexpr const char* kWebPages[] = {"http://*/*", "https://*/*", nullptr};

void add_document_start_script(WebKitUserContentManager* content, std::string_view source) {
  std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>> script(
      webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWebPages, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

// Task switchers that do not read the desktop entry show the window's own icon: the icon theme's
// icon of the application id where one is installed, else the built-in one.
void GtkApp::set_default_window_icon() {
  gtk_window_set_default_icon_name(config_.identifier.c_str());
  const std::string_view rgba = config_.default_icon_rgba;
  constexpr int kSide = config::kIconSize;
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), config_.identifier.c_str()) ||
      rgba.size() != config::kIconRgbaBytes)
    return;
  GBytesPtr bytes(g_bytes_new_static(rgba.data(), rgba.size()));
  GObjectPtr<GdkPixbuf> icon(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide, kSide * 4));
  gtk_window_set_default_icon(icon.get());
}

GtkApp::GtkApp(const config::BuildConfig& config, std::string invoke_key,
               const platform::Directories& directories)
    : config_(config), invoke_key_(std::move(invoke_key)), directories_(directories) {
  if (auto executable = current_executable(); executable.ok())
    launcher_ = (executable->parent_path() / config::kLauncherFileName).native();
}

GtkApp::~GtkApp() = default;

void GtkApp::add_service(platform::Service service) {
  services_.add(std::move(service));
}

Status<> GtkApp::build() {
  skip_unused_gl_probes();
  safe_graphics_ = apply_remembered_safe_graphics(directories_);
  QUELLON_TRY(services_.set_up());
  g_set_prgname(config_.identifier.c_str());
  g_set_application_name(config_.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  set_default_window_icon();
  color_scheme_ = std::make_unique<ColorSchemeFollower>();
  // Overlay scrollbars keep the engine repainting a scrollable page while it is at rest.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  context_.reset(persistent_web_context());
  enable_spell_checking(context_.get());
  transport_ = std::make_unique<BridgeTransport>(
      context_.get(), [this](const std::string& label) { return find(label); });
  return Ok{};
}

// The engine keeps cookies in memory unless told where to store them: the user would be signed
// out at every launch. Website data lives in the application's data directory, the cache in its
// cache directory; cookies go to an SQLite file there, which keeps persistent cookies until they
// expire and drops session cookies at exit, as a browser profile does. Without a home the
// engine's defaults stay.
WebKitWebContext* GtkApp::persistent_web_context() const {
  auto data = directories_.data_dir();
  auto cache = directories_.cache_dir();
  if (!data.ok() || !cache.ok())
    return WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_context_get_default()));
  std::string cookies = (*data / "cookies.sqlite").string();
  keep_website_data_private(*data, *cache, cookies);
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr));
  // The context holds its own reference to the manager.
  WebKitWebContext* context = new_web_context_with_memory_limit(manager.get());
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

void GtkApp::attach_bridge(bridge::RequestHandler& handler) {
  services_.register_operations(handler);
  transport_->register_event_operations(handler);
  transport_->attach(&handler);
}

void GtkApp::create_main_window(const CloseHandler& on_close) {
  const config::WindowOptions& options = config_.main_window;
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_document_start_script(content.get(), bridge::bridge_script(invoke_key_));
  for (const auto& script : services_.page_scripts())
    add_document_start_script(content.get(), script);
  transport_->watch(content.get(), options.label);
  read_dictionaries_on_first_text_field(content.get(), context_.get());

  auto window = std::make_shared<WebviewWindow>(options, content.get(), context_.get());
  set_webview_label(window->webview(), options.label);
  answer_clipboard_requests(window->webview(), config_);
  load_pages_afresh_on_back_forward(window->webview());
  apply_engine_settings(window->webview());
  // Development builds copy the page console to standard output, where end-to-end tests read it,
  // and offer the inspector to the page's developers. Release builds have neither.
  if (config_.development) {
    webkit_settings_set_enable_write_console_messages_to_stdout(
        webkit_web_view_get_settings(window->webview()), TRUE);
    window->enable_inspector();
  }

  auto config_dir = directories_.config_dir();
  recovery_ =
      std::make_unique<LoadRecovery>(window->webview(), window->bar_box(), config_.frontend_url,
                                     safe_graphics_, [this] { restart_with_safe_graphics(); });
  connect_view_keys(
      window->gtk_window(),
      {.view = window->webview(),
       // Through the recovery, which reloads the app's address over a page of the shell's own.
       .reload =
           [this](bool bypass_cache) {
             if (!recovery_) return false;
             recovery_->reload(bypass_cache);
             return true;
           },
       .quit = [this] { quit(0); },
       .zoom = std::make_unique<PageZoom>(
           window->webview(), config_dir.ok() ? *config_dir / view::kViewPreferencesFileName
                                              : std::filesystem::path())});

  std::string label = options.label;
  WebviewWindow* raw = window.get();
  window->connect({
      .close_requested =
          [this, raw, on_close, label] {
            services_.window_event(*raw, {platform::WindowEvent::Kind::CloseRequested, {}, {}});
            return on_close(label);
          },
      .resized =
          [this, raw](platform::PhysicalSize size) {
            services_.window_event(*raw, {platform::WindowEvent::Kind::Resized, size, {}});
          },
      .moved =
          [this, raw](platform::PhysicalPosition position) {
            services_.window_event(*raw, {platform::WindowEvent::Kind::Moved, {}, position});
          },
      // At the commit the view's URI is the new document's own.
      .page_committed =
          [this, raw, label] {
            const char* uri = webkit_web_view_get_uri(raw->webview());
            transport_->page_committed(label, uri ? uri : "");
          },
      .destroyed =
          [this, label] {
            bool last = false;
            {
              std::lock_guard lock(windows_mutex_);
              windows_.erase(label);
              last = windows_.empty();
            }
            if (last) (void)request_exit(0);
          },
  });
  {
    std::lock_guard lock(windows_mutex_);
    windows_[label] = window;
  }

  std::string address = config_.frontend_url;  // the page name resolves to the frontend root
  window->load(address);
  services_.window_ready(*window);
  if (options.visible) window->present_at_creation();
  if (const char* inspector = g_getenv("QUELLON_INSPECTOR");
      config_.development && inspector && std::string_view(inspector) == "1")
    window->show_inspector();
}

void GtkApp::end_session_on_signals() {
  // Logout, shutdown, `systemctl --user stop` and a terminal end the shell with these: they take
  // the orderly exit, so the exit hooks save the window state and remove the socket.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          (void)static_cast<GtkApp*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

Result<int> GtkApp::run(SetupHook setup, const CloseHandler& on_close) {
  end_session_on_signals();
  create_main_window(on_close);
  loop_running_ = true;
  std::optional<std::string> setup_error;
  run_when_idle(
      [setup = std::move(setup), &setup_error] {
        if (auto ready = setup(); !ready.ok()) {
          setup_error = ready.error();
          gtk_main_quit();
        }
      },
      G_PRIORITY_HIGH_IDLE);
  gtk_main();
  loop_running_ = false;
  end_main_loop();
  if (setup_error) return fail(*setup_error);
  if (restart_requested_) {
    // The task that asked for the restart waits in restart() until the process is replaced.
    services_.exit();
    start_again();
    g_printerr("Could not start %s again\n", launcher_.c_str());
    std::_Exit(exit_code_);
  }
  // Before the exit hooks and the windows go: a task may still be reading or writing them.
  tasks_.stop();
  services_.exit();
  return exit_code_;
}

std::shared_ptr<WebviewWindow> GtkApp::find(const std::string& label) {
  std::lock_guard lock(windows_mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second->destroyed()) return nullptr;
  return it->second;
}

std::shared_ptr<platform::Window> GtkApp::window(std::string_view label) {
  return find(std::string(label));
}

platform::EventEmitter& GtkApp::events() {
  return *transport_;
}

Status<> GtkApp::request_exit(int code) {
  if (!loop_running_) return fail("the event loop is not running");
  run_on_main([this, code] {
    exit_code_ = code;
    if (exiting_) return;  // the page is already hearing of it
    exiting_ = true;
    auto main = find(config_.main_window.label);
    if (!main) {
      if (gtk_main_level() > 0) gtk_main_quit();
      return;
    }
    tell_page_of_exit(main->webview(), [this, main] {
      // The page has heard the exit once: its process ends here, so that tearing the view down
      // neither tells it again nor asks it anything, and nothing loads it again.
      recovery_.reset();
      webkit_web_view_terminate_web_process(main->webview());
      if (gtk_main_level() > 0) gtk_main_quit();
    });
  });
  return Ok{};
}

void GtkApp::restart_with_safe_graphics() {
  if (auto remembered = remember_safe_graphics(directories_); !remembered.ok())
    log::warning(QUELLON_LOG_DOMAIN,
                 "cannot remember the safe-graphics choice: " + remembered.error());
  restart_environment_ = {kSafeGraphicsEnvironment};
  restart_requested_ = true;
  (void)request_exit(0);
}

void GtkApp::exit_now(int code) {
  services_.exit();
  std::_Exit(code);
}

void GtkApp::start_again() {
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry)
    if (!is_for_the_engine(*entry)) environment.push_back(*entry);
  for (auto& entry : restart_environment_) environment.push_back(entry.data());
  environment.push_back(nullptr);
  char* argv[] = {launcher_.data(), nullptr};
  execve(launcher_.c_str(), argv, environment.data());
}

void GtkApp::restart(std::vector<std::string> environment) {
  restart_environment_ = std::move(environment);
  restart_requested_ = true;
  if (!request_exit(0).ok()) {
    services_.exit();
    start_again();
    std::_Exit(1);
  }
  // The loop ends, the exit hooks run and the process replaces itself; this caller waits.
  for (;;) pause();
}

void GtkApp::post_to_main(std::function<void()> task) {
  run_on_main(std::move(task));
}

}  // namespace quellon::backend
