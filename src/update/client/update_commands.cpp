#include "update/client/update_commands.h"

#include "common/log.h"
#include "update/client/check.h"
#include "update/client/download.h"
#include "update/client/update_info.h"

namespace quellon::update {

using contract::CommandError;

namespace {

// The page gets the failure as the command's answer; the log keeps it too.
CommandError failed(std::string_view command, std::string detail) {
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
  constexpr std::string_view kCommand = "check-for-update";
  step("checking for an update");
  auto client = UpdateClient::prepare(config, std::move(stop), proxy);
  if (!client.ok()) return fail(failed(kCommand, client.error()));
  auto update = client->check();
  if (!update.ok()) return fail(failed(kCommand, update.error()));
  if (!*update) {
    step("no newer version is offered");
    return Json(nullptr);
  }
  log::debug(QUELLON_LOG_DOMAIN, [&] { return "version " + (*update)->version + " is offered"; });
  return update_info_json(**update);
}

std::optional<CommandError> install_update_command(
    std::string_view expected_version, const config::BuildConfig& config,
    const VerifyUpdateFn& verify, const InstallUpdateFn& install, const RestartFn& restart,
    const EmitProgressFn& emit_progress, const std::stop_token& stop, const ProxyLookup& proxy) {
  constexpr std::string_view kCommand = "install-update";
  step("checking before installing");
  auto client = UpdateClient::prepare(config, stop, proxy);
  if (!client.ok()) return failed(kCommand, client.error());
  auto checked = client->check();
  if (!checked.ok()) return failed(kCommand, checked.error());
  if (!*checked) return failed(kCommand, std::string(kNoNewVersionMessage));
  const AvailableUpdate& update = **checked;
  // Byte for byte: the page must install exactly what it showed.
  if (update.version != expected_version)
    return failed(kCommand, std::string(kVersionChangedMessage));

  log::debug(QUELLON_LOG_DOMAIN, [&] { return "downloading version " + update.version; });
  auto archive = download_update(
      client->http(), update.download_url,
      [&](const UpdateProgress& progress) { emit_progress(update_progress_json(progress)); });
  if (!archive.ok()) return failed(kCommand, archive.error());

  log::debug(QUELLON_LOG_DOMAIN,
             [&] { return "verifying " + std::to_string(archive->size()) + " bytes"; });
  if (auto verified =
          verify(*archive, config.updater.pubkey, update.signature, update.version, config.version);
      !verified.ok())
    return failed(kCommand, verified.error());
  step("installing");
  if (auto installed = install(*archive, update.signature, update.version); !installed.ok())
    return failed(kCommand, installed.error());
  // The user quit meanwhile: the new version starts with the next launch.
  if (stop.stop_requested()) return failed(kCommand, std::string(kInstallInterruptedMessage));
  step("installed; restarting");
  restart();
  return std::nullopt;
}

}  // namespace quellon::update
