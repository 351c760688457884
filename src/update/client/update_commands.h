#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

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
// `version` go along for an installation step that verifies again. Answers where the replaced
// version was kept (empty when it is gone already).
using InstallUpdateFn = std::function<Result<std::filesystem::path>(
    std::string_view archive, std::string_view signature, std::string_view version)>;
// Asks the application to restart from the installed location, with `environment`'s entries
// ("NAME=value") added to its own.
using RestartFn = std::function<void(std::vector<std::string> environment)>;
// Sends "desktop-update-progress" with this payload to the page; its own failures are dropped.
using EmitProgressFn = std::function<void(const Json& payload)>;

// "check-for-update": UpdateInfo, or null when nothing newer is offered. Blocks while it asks the
// endpoints; run it off the main thread.
// `proxy` finds each request's proxy (none: direct connections).
Result<Json, contract::CommandError> check_for_update_command(const config::BuildConfig& config,
                                                              std::stop_token stop = {},
                                                              const ProxyLookup& proxy = {});

// How an update is verified and installed; tests and benchmarks put their own.
struct UpdateSteps {
  VerifyUpdateFn verify;
  InstallUpdateFn install;
};

// This module's own steps: verify_update, and install_update with the default options of the
// build's installer kind, read when the step runs; `stop` ends a running installation's prompt.
UpdateSteps default_update_steps(const config::BuildConfig& config, std::stop_token stop);

// "install-update": checks again, insists on `expected_version`, downloads with progress,
// verifies, installs and restarts, telling the new process where the replaced version is so that
// it removes it. Returns the error of the failed step, or nothing once the restart has been
// requested (then the page gets no answer). Once `stop` is requested nothing restarts. Blocks;
// run it off the main thread.
std::optional<contract::CommandError> install_update_command(
    std::string_view expected_version, const config::BuildConfig& config, const UpdateSteps& steps,
    const RestartFn& restart, const EmitProgressFn& emit_progress, const std::stop_token& stop = {},
    const ProxyLookup& proxy = {});

// The same with default_update_steps.
std::optional<contract::CommandError> install_update_command(std::string_view expected_version,
                                                             const config::BuildConfig& config,
                                                             const RestartFn& restart,
                                                             const EmitProgressFn& emit_progress,
                                                             const std::stop_token& stop = {},
                                                             const ProxyLookup& proxy = {});

}  // namespace quellon::update
