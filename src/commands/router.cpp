/*
 * Finds a command's member function by name in one table and turns its result into an answer for
 * the page. Commands on settings, quitting and the desktop context answer before their route
 * returns; opening a URL or showing a notification gives the handler a callback holding a copy of
 * the responder; the update commands run as tasks through `spawn`. A route returns false only
 * before it touches the responder, so the caller can still give its own answer for the command.
 */
#include "commands/router.h"

#include "bridge/args.h"
#include "contract/command_names.h"

#include <memory>

namespace quellon::commands {
namespace {

using bridge::Answer;

// For results that carry a CommandError, which goes out as JSON. Argument errors are of another
// type, and the routes pass them to `Answer::failure` themselves.
Answer to_answer(const Router::CommandResult& result) {
  if (result.ok()) return Answer::success(*result);
  return Answer::failure(result.error().to_json());
}

// Reading and changing the setting share this shape, so the page can treat both answers alike.
Json background_settings_json(bool enabled) {
  return {{"enabled", enabled}};
}

}  // namespace

// Both dispatch and `command_names` read this table, so a new entry becomes routable and listed at
// once. Names must be unique, since `route` stops at the first match.
const Router::Entry Router::kTable[] = {
    {contract::kCheckForUpdate, &Router::check_for_update},
    {contract::kDesktopContext, &Router::desktop_context},
    {contract::kGetBackgroundSettings, &Router::get_background_settings},
    {contract::kInstallUpdate, &Router::install_update},
    {contract::kOpenExternalUrl, &Router::open_external_url},
    {contract::kQuitApplication, &Router::quit_application},
    {contract::kSetBackgroundEnabled, &Router::set_background_enabled},
    {contract::kShowNativeNotification, &Router::show_native_notification},
};

Json desktop_context_json(const config::BuildConfig& config) {
  return {{"productName", config.product_name},
          {"version", config.version},
          {"environment", "production"},
          {"updateChannel", "stable"},
          {"signingAvailable", false}};
}

Router::Router(const config::BuildConfig& config, const background::SettingsStore& settings,
               platform::App& app, Handlers handlers, TaskSpawner spawn_task)
    : config_(config),
      settings_(settings),
      app_(app),
      handlers_(std::move(handlers)),
      spawn_task_(std::move(spawn_task)) {}

// Moves from `respond`, so a route must not use its own responder after calling this. `work` gets
// the responder as a parameter instead.
void Router::spawn(bridge::Responder& respond,
                   std::function<void(std::stop_token, const bridge::Responder&)> work) const {
  // The responder stays here until the task has been accepted: a refused task is answered now.
  auto shared = std::make_shared<bridge::Responder>(std::move(respond));
  // The task and the refusal branch hold the same responder. A refused task is never run, so only
  // one of them answers.
  auto spawned = spawn_task_(
      [shared, work = std::move(work)](std::stop_token stop) { work(std::move(stop), *shared); });
  // The error is an update failure because only the two update commands use this function.
  if (!spawned.ok())
    (*shared)(to_answer(fail(contract::CommandError::update_failed(spawned.error()))));
}

std::vector<std::string_view> Router::command_names() {
  std::vector<std::string_view> names;
  for (const Entry& entry : kTable) names.push_back(entry.name);
  return names;
}

// The result says whether the command was taken, not whether it succeeded: a bad argument is
// answered as a failure and still returns true.
bool Router::route(const bridge::InvokeRequest& request, bridge::Responder& respond) const {
  for (const Entry& entry : kTable)
    if (entry.name == request.command) return (this->*entry.route)(request.args, respond);
  return false;
}

bool Router::desktop_context(const Json&, bridge::Responder& respond) const {
  respond(Answer::success(desktop_context_json(config_)));
  return true;
}

bool Router::get_background_settings(const Json&, bridge::Responder& respond) const {
  respond(Answer::success(background_settings_json(settings_.read_background_enabled())));
  return true;
}

bool Router::set_background_enabled(const Json& args, bridge::Responder& respond) const {
  auto enabled = bridge::bool_arg(args, "enabled", contract::kSetBackgroundEnabled);
  if (!enabled.ok()) {
    respond(Answer::failure(enabled.error()));
    return true;
  }
  // The answer carries the value the store hands back, not the argument.
  auto written = settings_.write_background_enabled(*enabled);
  respond(written.ok() ? Answer::success(background_settings_json(*written))
                       : Answer::failure(written.error().to_json()));
  return true;
}

bool Router::quit_application(const Json&, bridge::Responder& respond) const {
  app_.quit(0);
  respond(Answer::success(nullptr));
  return true;
}

bool Router::open_external_url(const Json& args, bridge::Responder& respond) const {
  if (!handlers_.open_external_url) return false;
  // The callback below copies the responder, because the reference is only good during this call
  // and the reply may come later.
  auto url = bridge::string_arg(args, "url", contract::kOpenExternalUrl);
  if (!url.ok())
    respond(Answer::failure(url.error()));
  else
    handlers_.open_external_url(*url, [respond](const CommandResult& r) { respond(to_answer(r)); });
  return true;
}

bool Router::show_native_notification(const Json& args, bridge::Responder& respond) const {
  if (!handlers_.show_native_notification) return false;
  auto value = bridge::required_arg(args, "request", contract::kShowNativeNotification);
  if (!value.ok()) {
    respond(Answer::failure(value.error()));
    return true;
  }
  // The handler decodes the request itself. When it returns a failure it has not called its reply,
  // so the rejection below is the only answer.
  auto decoded = handlers_.show_native_notification(
      **value, [respond](const CommandResult& r) { respond(to_answer(r)); });
  if (!decoded.ok())
    respond(Answer::failure(
        bridge::invalid_args_text("request", contract::kShowNativeNotification, decoded.error())));
  return true;
}

bool Router::check_for_update(const Json&, bridge::Responder& respond) const {
  if (!handlers_.check_for_update) return false;
  // The handler is copied into the task, which therefore does not reach back into the router. The
  // inner `respond` is the one `spawn` keeps, and it hides the moved-from parameter.
  spawn(respond, [check = handlers_.check_for_update](std::stop_token stop,
                                                      const bridge::Responder& respond) {
    respond(to_answer(check(std::move(stop))));
  });
  return true;
}

// The argument is decoded on the calling thread, but a bad one is answered inside the task. If the
// task is refused, the page therefore gets the update failure, even when the argument was wrong
// too.
bool Router::install_update(const Json& args, bridge::Responder& respond) const {
  if (!handlers_.install_update) return false;
  // The task keeps the decoded version, not a copy of the whole argument value.
  spawn(respond, [install = handlers_.install_update,
                  expected = bridge::string_arg(args, "expectedVersion", contract::kInstallUpdate)](
                     std::stop_token stop, const bridge::Responder& respond) {
    if (!expected.ok()) return respond(Answer::failure(expected.error()));
    // Success restarts the shell before any answer.
    if (auto failed = install(*expected, std::move(stop)))
      respond(Answer::failure(failed->to_json()));
  });
  return true;
}

}  // namespace quellon::commands
