/*
 * Runs the page's two update commands, one that only looks for a newer version and one that
 * installs it. Installing does not rely on the earlier look: it asks the endpoints again and
 * compares the version with the one the page showed. It then downloads, verifies, installs and
 * requests the restart, in that order, and the first failure ends the run. Verification and
 * installation come in as replaceable steps, while checking and downloading share one client.
 */
#include "update/client/update_commands.h"

#include "common/log.h"
#include "contract/command_names.h"
#include "update/client/check.h"
#include "update/client/download.h"
#include "update/client/install.h"
#include "update/client/update_info.h"
#include "update/install/verify.h"
#include "update/previous_version/previous_version.h"

namespace quellon::update {

using contract::CommandError;

namespace {

// The page gets the failure as the command's answer; the log keeps it too.
CommandError failed(std::string_view command, std::string detail) {
  // Logged first, because the next line moves `detail` away.
  log::warning(QUELLON_LOG_DOMAIN, std::string(command) + " failed: " + detail);
  return CommandError::update_failed(std::move(detail));
}

void step(std::string_view text) {
  log::debug(QUELLON_LOG_DOMAIN, [&] { return std::string(text); });
}

}  // namespace

Result<Json, CommandError> check_for_update_command(const config::BuildConfig& config,
                                                    std::stop_token stop,
                                                    const ProxyLookup& proxy) {
  constexpr std::string_view kCommand = contract::kCheckForUpdate;
  step("checking for an update");
  auto client = UpdateClient::prepare(config, std::move(stop), proxy);
  if (!client.ok()) return fail(failed(kCommand, client.error()));
  auto update = client->check();
  if (!update.ok()) return fail(failed(kCommand, update.error()));
  if (!*update) {
    step("no newer version is offered");
    // Nothing newer is a normal answer here, a JSON null; the install command treats the same
    // result as a failure.
    return Json(nullptr);
  }
  log::debug(QUELLON_LOG_DOMAIN, [&] { return "version " + (*update)->version + " is offered"; });
  return update_info_json(**update);
}

// The installer kind and the stop token are captured by value, so the install step does not refer
// back to this function's parameters when it runs later.
UpdateSteps default_update_steps(const config::BuildConfig& config, std::stop_token stop) {
  return {
      .verify = verify_update,
      // The options are read at install time, after the check and the download, so that a
      // failure there is reported in its place and not before the check.
      .install = [installer_kind = config.updater.bundle_type, stop = std::move(stop)](
                     std::string_view archive, std::string_view signature,
                     std::string_view version) -> Result<std::filesystem::path> {
        auto options = QUELLON_TRY_VALUE(default_install_options(installer_kind));
        // Hands the token to the installation itself, so a stop request can reach it while it is
        // running.
        options.stop = stop;
        return install_update({archive, signature, version}, options);
      },
  };
}

std::optional<CommandError> install_update_command(
    std::string_view expected_version, const config::BuildConfig& config, const RestartFn& restart,
    const EmitProgressFn& emit_progress, const std::stop_token& stop, const ProxyLookup& proxy) {
  // Builds the steps with the same `stop` that the command watches, so one request reaches both
  // the installation and the check before the restart.
  return install_update_command(expected_version, config, default_update_steps(config, stop),
                                restart, emit_progress, stop, proxy);
}

std::optional<CommandError> install_update_command(
    std::string_view expected_version, const config::BuildConfig& config, const UpdateSteps& steps,
    const RestartFn& restart, const EmitProgressFn& emit_progress, const std::stop_token& stop,
    const ProxyLookup& proxy) {
  constexpr std::string_view kCommand = contract::kInstallUpdate;
  step("checking before installing");
  auto client = UpdateClient::prepare(config, stop, proxy);
  if (!client.ok()) return failed(kCommand, client.error());
  auto checked = client->check();
  if (!checked.ok()) return failed(kCommand, checked.error());
  if (!*checked) return failed(kCommand, std::string(kNoNewVersionMessage));
  // Refers into `checked`, which has to stay alive until the last use of `update` below.
  const AvailableUpdate& update = **checked;
  // Byte for byte: the page must install exactly what it showed.
  if (update.version != expected_version)
    return failed(kCommand, std::string(kVersionChangedMessage));

  log::debug(QUELLON_LOG_DOMAIN, [&] { return "downloading version " + update.version; });
  // Progress is passed on from inside the download, so `emit_progress` is called while this
  // function is still blocked here.
  auto archive = download_update(
      client->http(), update.download_url,
      [&](const UpdateProgress& progress) { emit_progress(update_progress_json(progress)); });
  if (!archive.ok()) return failed(kCommand, archive.error());

  log::debug(QUELLON_LOG_DOMAIN,
             [&] { return "verifying " + std::to_string(archive->size()) + " bytes"; });
  // Has to come before the install step, which replaces the application. The signature and offered
  // version come from the manifest, the key and current version from this build's configuration.
  if (auto verified = steps.verify(*archive, config.updater.pubkey, update.signature,
                                   update.version, config.version);
      !verified.ok())
    return failed(kCommand, verified.error());
  step("installing");
  auto previous = steps.install(*archive, update.signature, update.version);
  // An installation error is reported ahead of a stop request. Past this point the new version is
  // in place, so stopping only prevents the restart and undoes nothing.
  if (!previous.ok()) return failed(kCommand, previous.error());
  // The user quit meanwhile: the new version starts with the next launch.
  if (stop.stop_requested()) return failed(kCommand, std::string(kInstallInterruptedMessage));
  step("installed; restarting");
  // The previous version stays until the new process runs, which removes it.
  std::vector<std::string> environment;
  // An empty path means no replaced version was kept, so the variable is left out and the new
  // process gets nothing to remove.
  if (!previous->empty())
    environment.push_back(std::string(kPreviousVersionVariable) + "=" + previous->native());
  restart(std::move(environment));
  return std::nullopt;
}

}  // namespace quellon::update
