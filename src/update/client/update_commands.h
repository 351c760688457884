#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "common/json.h"
#include "common/result.h"
#include "config/build_config.h"
#include "contract/command_error.h"
#include "update/client/http_client.h"

namespace quellon::update {

inline constexpr std::string_view kNoNewVersionMessage = "نسخه جدیدی موجود نیست";
inline constexpr std::string_view kVersionChangedMessage =
    "اطلاعات نسخه تغییر کرده است؛ دوباره بررسی کنید";
inline constexpr std::string_view kInstallInterruptedMessage =
    "برنامه بسته شد؛ نسخه جدید با اجرای بعدی باز می\u200Cشود";

// Checks the archive against the signature and the public-key setting, and the signed version
// against the offered one and the running build's.
using VerifyUpdateFn = std::function<Status<>(
    std::string_view archive, std::string_view pubkey_setting, std::string_view signature_text,
    std::string_view offered_version, std::string_view current_version)>;
// Replaces the installed application with the verified archive's contents; `signature` and
// `version` go along for an installation step that verifies again.
using InstallUpdateFn = std::function<Status<>(std::string_view archive, std::string_view signature,
                                               std::string_view version)>;
// Asks the application to restart from the installed location.
using RestartFn = std::function<void()>;
// Sends "desktop-update-progress" with this payload to the page; its own failures are dropped.
using EmitProgressFn = std::function<void(const Json& payload)>;

// "check-for-update": UpdateInfo, or null when nothing newer is offered. Blocks while it asks the
// endpoints; run it off the main thread.
// `proxy` finds each request's proxy (none: direct connections).
Result<Json, contract::CommandError> check_for_update_command(const config::BuildConfig& config,
                                                              std::stop_token stop = {},
                                                              const ProxyLookup& proxy = {});

// "install-update": checks again, insists on `expected_version`, downloads with progress,
// verifies, installs and restarts. Returns the error of the failed step, or nothing once the
// restart has been requested (then the page gets no answer). Once `stop` is requested nothing
// restarts. Blocks; run it off the main thread.
std::optional<contract::CommandError> install_update_command(
    std::string_view expected_version, const config::BuildConfig& config,
    const VerifyUpdateFn& verify, const InstallUpdateFn& install, const RestartFn& restart,
    const EmitProgressFn& emit_progress, const std::stop_token& stop = {},
    const ProxyLookup& proxy = {});

}  // namespace quellon::update
