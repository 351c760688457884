#include "commands/router.h"

#include <algorithm>

#include "bridge/args.h"
#include "commands/command_names.h"

namespace quellon::commands {
namespace {

using bridge::Answer;

Answer to_answer(const Router::CommandResult& result) {
  if (result.ok()) return Answer::success(*result);
  return Answer::failure(result.error().to_json());
}

Json background_settings_json(bool enabled) {
  return {{"enabled", enabled}};
}

}  // namespace

Json desktop_context_json(const config::BuildConfig& config) {
  return {{"productName", config.product_name},
          {"version", config.version},
          {"environment", "production"},
          {"updateChannel", "stable"},
          {"signingAvailable", false}};
}

Router::Router(const config::BuildConfig& config, const background::SettingsStore& settings,
               platform::App& app, Handlers handlers,
               std::function<void(std::function<void()>)> spawn_task)
    : config_(config),
      settings_(settings),
      app_(app),
      handlers_(std::move(handlers)),
      spawn_task_(std::move(spawn_task)) {}

bool Router::route(const bridge::InvokeRequest& request, bridge::Responder& respond) const {
  const std::string& name = request.command;
  if (std::find(kCommandNames.begin(), kCommandNames.end(), name) == kCommandNames.end())
    return false;
  const Json& args = request.args;
  // A command whose module is not wired into this build is not handled at all.
  if ((name == "open-external-url" && !handlers_.open_external_url) ||
      (name == "show-native-notification" && !handlers_.show_native_notification) ||
      (name == "check-for-update" && !handlers_.check_for_update) ||
      (name == "install-update" && !handlers_.install_update))
    return false;

  if (name == "desktop-context") {
    respond(Answer::success(desktop_context_json(config_)));
  } else if (name == "get-background-settings") {
    respond(Answer::success(background_settings_json(settings_.read_background_enabled())));
  } else if (name == "set-background-enabled") {
    auto enabled = bridge::bool_arg(args, "enabled", name);
    if (!enabled.ok()) {
      respond(Answer::failure(enabled.error()));
    } else {
      auto written = settings_.write_background_enabled(*enabled);
      respond(written.ok() ? Answer::success(background_settings_json(*written))
                           : Answer::failure(written.error().to_json()));
    }
  } else if (name == "quit-application") {
    app_.quit(0);
    respond(Answer::success(nullptr));
  } else if (name == "open-external-url") {
    auto url = bridge::string_arg(args, "url", name);
    if (!url.ok())
      respond(Answer::failure(url.error()));
    else
      handlers_.open_external_url(*url, [respond](CommandResult r) { respond(to_answer(r)); });
  } else if (name == "show-native-notification") {
    auto value = bridge::required_arg(args, "request", name);
    if (!value.ok()) {
      respond(Answer::failure(value.error()));
    } else {
      auto decoded = handlers_.show_native_notification(
          **value, [respond](CommandResult r) { respond(to_answer(r)); });
      if (!decoded.ok())
        respond(Answer::failure(bridge::invalid_args_text("request", name, decoded.error())));
    }
  } else if (name == "check-for-update") {
    spawn_task_([check = handlers_.check_for_update, respond = std::move(respond)] {
      respond(to_answer(check()));
    });
  } else if (name == "install-update") {
    // The task keeps the decoded version, not a copy of the whole argument value.
    spawn_task_([install = handlers_.install_update,
                 expected = bridge::string_arg(args, "expectedVersion", name),
                 respond = std::move(respond)] {
      if (!expected.ok()) return respond(Answer::failure(expected.error()));
      // Success restarts the shell before any answer.
      if (auto failed = install(*expected)) respond(Answer::failure(failed->to_json()));
    });
  }
  return true;
}

}  // namespace quellon::commands
