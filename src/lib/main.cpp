// The shell's entry point: wires the core to the Linux backend in the order of startup and runs
// the event loop.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "backend/gtk/app/gtk_app.h"
#include "backend/gtk/app/web_downloads.h"
#include "backend/gtk/dbus/application_bus.h"
#include "backend/gtk/dbus/dbus_notification_center.h"
#include "backend/gtk/dbus/file_manager.h"
#include "backend/gtk/dbus/status_notifier_item.h"
#include "backend/gtk/files/xdg_directories.h"
#include "backend/gtk/glib/glib_log.h"
#include "backend/gtk/glib/system_proxy.h"
#include "backend/gtk/processes/xdg_open_launcher.h"
#include "backend/gtk/window/child_windows.h"
#include "backend/gtk/window/context_menu.h"
#include "background/settings_store.h"
#include "background/tray.h"
#include "bridge/invoke_key.h"
#include "bridge/request_handler.h"
#include "commands/router.h"
#include "config/build_config.h"
#include "config/program_names.h"
#include "downloads/downloads.h"
#include "instance/client/command_line.h"
#include "instance/client/later_launch.h"
#include "instance/services/app_services.h"
#include "lib/close_rule.h"
#include "lib/command_handlers.h"
#include "lib/command_line_answer.h"
#include "lib/new_window_links.h"
#include "lib/page_services.h"
#include "lib/startup.h"
#include "notifications/activation.h"
#include "platform/reveal.h"
#include "update/previous_version/previous_version.h"
#include "windowstate/app_service.h"

using namespace quellon;

int main(int argc, char** argv) {
  // --help, --version and unknown options are answered before anything else: a running instance
  // is not disturbed and no display is needed.
  const instance::CommandLine command_line = instance::parse_command_line({argv + 1, argv + argc});
  if (command_line.action != instance::CommandLine::Action::Run)
    return lib::answer_command_line(command_line, lib::make_configuration().config, std::cout,
                                    std::cerr);

  log::set_writer(backend::glib_log_writer());
  // Before any thread: the environment changes here.
  update::remove_previous_version();
  // A later launch hands over to the running instance before any of the start-up below.
  const std::vector<std::string> args(argv, argv + argc);
  switch (instance::forward_to_running_instance(config::kIdentifier, args)) {
    case instance::HandOver::Accepted:
      return 0;
    case instance::HandOver::NotAccepted:
      std::cerr << config::kShellFileName << ": " << instance::kNotAcceptedMessage << "\n";
      return instance::kNotAcceptedStatus;
    case instance::HandOver::NoInstance:
      break;
  }

  auto invoke_key = bridge::generate_secret();
  if (!invoke_key.ok()) lib::fatal("unable to read the operating system's random source");

  lib::Configuration configuration = lib::make_configuration();
  const config::BuildConfig& config = configuration.config;

  backend::XdgDirectories directories(config.identifier);
  background::SettingsStore settings([&] { return directories.data_dir(); });
  backend::GtkApp app(config, *invoke_key, directories);
  backend::XdgOpenLauncher launcher;
  backend::DbusNotificationCenter notification_center(config.product_name, config.identifier);

  // Platform services, in their fixed order; a service whose module is not built is not added.
  // Single instance first: it claims the role, or hands over a launch that raced the check above.
  app.add_service(instance::make_single_instance_service(app, config.identifier, args));
  std::unique_ptr<backend::ApplicationBus> application_bus;
  app.add_service(instance::make_deep_link_service(app, [&](instance::OpenUrlsHandler deliver) {
    // A launcher's Activate is the desktop's second launch: it reveals, with the launcher's token.
    application_bus = std::make_unique<backend::ApplicationBus>(
        config.identifier, std::move(deliver),
        [&app](std::optional<std::string> token) {
          platform::reveal_main_window(app, std::move(token));
        },
        // The launcher menu's "Quit": the normal exit, where no tray offers one.
        [&app] { app.quit(0); });
  }));
  app.add_service(lib::make_notification_service());
  // Downloads and new windows: the engine's signals translated, the decisions made here.
  downloads::Downloads downloads([] { return Result(backend::user_download_dir()); },
                                 notification_center, launcher,
                                 [&launcher](const auto& file, auto done) {
                                   backend::show_in_file_manager(file, launcher, std::move(done));
                                 });
  backend::WebDownloads web_downloads(
      [&downloads](std::string_view suggested) { return downloads.start(suggested); });
  std::unique_ptr<backend::ChildWindows> child_windows;
  const lib::OpenChild open_child = [&child_windows](const std::string& url) {
    if (child_windows) child_windows->open_child(url);
  };
  const auto open_link = [&](const std::string& url) {
    lib::open_new_window_link(url, config, launcher, open_child, [](const Status<>&) {});
  };
  const backend::ContextMenuLinks menu_links{
      [&config](const std::string& url) { return lib::link_destination(url, config); }, open_link};
  child_windows =
      std::make_unique<backend::ChildWindows>(menu_links, config, [&app] { app.quit(0); });
  platform::Service windows;
  windows.name = "windows";
  windows.on_window_ready = [&](platform::Window& window) {
    if (auto main = app.webview_window(window.label())) {
      child_windows->watch(*main);
      backend::trim_context_menus(main->webview(), menu_links);
    }
  };
  windows.on_exit = [&] {
    web_downloads.cancel_all();
    child_windows->close_all();
  };
  app.add_service(std::move(windows));
  app.add_service(lib::make_link_opener_service(config, launcher, open_child));
  // Window state stays the last service.
  windowstate::WindowStateService window_state([&] { return directories.config_dir(); });
  app.add_service(windowstate::make_window_state_service(window_state, app));

  commands::Router router(
      config, settings, app,
      lib::command_handlers(config, app, launcher, notification_center, backend::system_proxy_for),
      [&app](auto task) { return app.tasks().submit(std::move(task)); });
  bridge::RequestHandler requests(
      *invoke_key, configuration.policy,
      [&](const bridge::InvokeRequest& request, bridge::Responder& respond) {
        return router.route(request, respond);
      });

  if (auto built = app.build(); !built.ok())
    lib::fatal("error while building " + config.product_name + ": " + built.error());
  app.attach_bridge(requests);
  web_downloads.watch(app.web_context());

  std::unique_ptr<background::Tray> tray;  // from setup until exit
  auto setup = [&]() -> Status<> {
    // Notification clicks are heard from here on, before the tray exists.
    notification_center.set_activation_listener(
        [&, page = notifications::activation_listener(config.office_host, app)](
            const platform::NotificationActivation& activation) {
          if (!downloads.handle_activation(activation)) page(activation);
        });
    tray = QUELLON_TRY_VALUE(background::Tray::make(app, settings, [&](auto items, auto handlers) {
      return backend::StatusNotifierItem::make(config, std::move(items), std::move(handlers));
    }));
    return Ok{};
  };

  auto exit_code = app.run(setup, [&](const std::string& label) {
    return lib::apply_close_rule(label, app, settings, tray && tray->icon_shown());
  });
  if (!exit_code.ok()) lib::fatal("Failed to setup app: " + exit_code.error());
  return *exit_code;
}
