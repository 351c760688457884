/*
 * Carries out the two update commands, one that reports an available update as JSON and one that
 * installs it. Both prepare a client and ask it for an update anew, so an install takes nothing
 * from an earlier check except the version string its caller passes in. In the install, each step
 * runs only when the one before succeeded: download, verify, install, restart.
 */
#include "update/update_commands.h"

#include "update/check.h"
#include "update/download.h"
#include "update/update_info.h"

namespace quellon::update {

using commands::CommandError;

Result<Json, CommandError> check_for_update_command(const config::BuildConfig& config) {
  auto client = UpdateClient::prepare(config);
  if (!client) return fail(CommandError::update_failed(client.error()));
  auto update = client->check();
  if (!update) return fail(CommandError::update_failed(update.error()));
  // Finding no update is a success and yields JSON null; the outer result holds errors, the inner
  // one the update.
  if (!*update) return Json(nullptr);
  return update_info_json(**update);
}

std::optional<CommandError> install_update_command(std::string_view expected_version,
                                                   const config::BuildConfig& config,
                                                   const VerifyUpdateFn& verify,
                                                   const InstallUpdateFn& install,
                                                   const RestartFn& restart,
                                                   const EmitProgressFn& emit_progress) {
  auto client = UpdateClient::prepare(config);
  if (!client) return CommandError::update_failed(client.error());
  auto checked = client->check();
  if (!checked) return CommandError::update_failed(checked.error());
  // Here, unlike in the check, no update is an error, since the caller asked for a particular
  // version.
  if (!*checked) return CommandError::update_failed(std::string(kNoNewVersionMessage));
  const AvailableUpdate& update = **checked;
  // Byte for byte: the page must install exactly what it showed.
  if (update.version != expected_version)
    return CommandError::update_failed(std::string(kVersionChangedMessage));

  auto archive = download_update(
      client->http(), update.download_url,
      [&](const UpdateProgress& progress) { emit_progress(update_progress_json(progress)); });
  if (!archive) return CommandError::update_failed(archive.error());

  // The archive reaches install only after verify accepts the same bytes, signature and version.
  if (auto verified = verify(*archive, config.updater.pubkey, update.signature, update.version);
      !verified)
    return CommandError::update_failed(verified.error());
  if (auto installed = install(*archive, update.signature, update.version); !installed)
    return CommandError::update_failed(installed.error());
  restart();
  return std::nullopt;
}

}  // namespace quellon::update
