#pragma once

#include <functional>
#include <optional>
#include <string>

#include "background/settings_store.h"
#include "bridge/request.h"
#include "commands/command_error.h"
#include "config/build_config.h"
#include "platform/app.h"

namespace quellon::commands {

Json desktop_context_json(const config::BuildConfig& config);

// The single entry point of the shell's own commands.
class Router {
 public:
  using CommandResult = Result<Json, CommandError>;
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
    std::function<CommandResult()> check_for_update;  // blocking
    // Blocking; answers nothing once the shell restarts into the new version.
    std::function<std::optional<CommandError>(const std::string& expected)> install_update;
  };

  Router(const config::BuildConfig& config, const background::SettingsStore& settings,
         platform::App& app, Handlers handlers,
         std::function<void(std::function<void()>)> spawn_task);

  // False, with `respond` untouched, for a name outside the command table.
  bool route(const bridge::InvokeRequest& request, bridge::Responder& respond) const;

 private:
  const config::BuildConfig& config_;
  const background::SettingsStore& settings_;
  platform::App& app_;
  Handlers handlers_;
  std::function<void(std::function<void()>)> spawn_task_;
};

}  // namespace quellon::commands
