#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "background/settings_store.h"
#include "bridge/request.h"
#include "config/build_config.h"
#include "contract/command_error.h"
#include "platform/app.h"

namespace quellon::commands {

Json desktop_context_json(const config::BuildConfig& config);

// The single entry point of the shell's own commands.
class Router {
 public:
  using CommandResult = Result<Json, contract::CommandError>;
  // Takes a command's answer once, from any thread.
  using Reply = std::function<void(CommandResult)>;

  // The work that other modules own; each is called with the decoded argument.
  struct Handlers {
    // Answers through `reply` once the system's handler has ended; never blocks.
    std::function<void(const std::string& url, Reply reply)> open_external_url;
    // Decodes its raw argument itself: a failure returned is the decoder's description, answered
    // as the invalid-args rejection of "request", and `reply` is not called. Otherwise `reply`
    // gets the answer once the notification service has (or has not) taken the notification.
    std::function<Status<>(const Json& request, Reply reply)> show_native_notification;
    // Blocking, and ended early as a failure once `stop` is requested.
    std::function<CommandResult(std::stop_token stop)> check_for_update;
    // Blocking, like the check; answers nothing once the shell restarts into the new version.
    std::function<std::optional<contract::CommandError>(const std::string& expected,
                                                        std::stop_token stop)>
        install_update;
  };
  // Runs a task off the main thread, or fails without running it.
  using TaskSpawner = std::function<Status<>(std::function<void(std::stop_token)>)>;

  Router(const config::BuildConfig& config, const background::SettingsStore& settings,
         platform::App& app, Handlers handlers, TaskSpawner spawn_task);

  // The names in the router's table: the commands the access policy grants.
  static std::vector<std::string_view> command_names();

  // False, with `respond` untouched, for a name outside the command table or a command whose
  // handler this build does not wire.
  bool route(const bridge::InvokeRequest& request, bridge::Responder& respond) const;

 private:
  // Each returns false when its handler is not wired.
  using Route = bool (Router::*)(const Json& args, bridge::Responder& respond) const;
  struct Entry {
    std::string_view name;
    Route route;
  };
  static const Entry kTable[];

  bool check_for_update(const Json& args, bridge::Responder& respond) const;
  bool desktop_context(const Json& args, bridge::Responder& respond) const;
  bool get_background_settings(const Json& args, bridge::Responder& respond) const;
  bool install_update(const Json& args, bridge::Responder& respond) const;
  bool open_external_url(const Json& args, bridge::Responder& respond) const;
  bool quit_application(const Json& args, bridge::Responder& respond) const;
  bool set_background_enabled(const Json& args, bridge::Responder& respond) const;
  bool show_native_notification(const Json& args, bridge::Responder& respond) const;
  void spawn(bridge::Responder& respond,
             std::function<void(std::stop_token, const bridge::Responder&)> work) const;

  const config::BuildConfig& config_;
  const background::SettingsStore& settings_;
  platform::App& app_;
  Handlers handlers_;
  TaskSpawner spawn_task_;
};

}  // namespace quellon::commands
