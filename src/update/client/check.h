#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "config/build_config.h"
#include "update/client/http_client.h"
#include "update/client/machine.h"
#include "update/client/timestamp.h"
#include "update/install/semver.h"

namespace quellon::update {

inline constexpr std::string_view kNoValidReleaseMessage =
    "Could not fetch a valid release JSON from the remote";

// A newer build that an endpoint offers for this machine.
struct AvailableUpdate {
  std::string current_version;
  std::string version;  // normalised: no leading "v"
  std::optional<std::string> notes;
  std::optional<Timestamp> date;
  std::string target;
  std::string download_url;
  std::string signature;
};

// Asks the configured endpoints whether a newer build exists. Every check is a fresh request and
// keeps nothing; one client may run several checks at once.
class UpdateClient {
 public:
  // Fails when an endpoint is not https or the current version is not a semantic version.
  static Result<UpdateClient> prepare(const config::UpdaterSettings& settings,
                                      std::string current_version, Machine machine,
                                      std::shared_ptr<const HttpClient> http);
  // This build: its settings, version and machine, over libcurl.
  // Transfers end early, as failures, once `stop` is requested.
  static Result<UpdateClient> prepare(const config::BuildConfig& config, std::stop_token stop = {},
                                      ProxyLookup proxy = {});

  // Endpoints are tried in order until one answers with a manifest (or 204: nothing to offer).
  Result<std::optional<AvailableUpdate>> check() const;

  const HttpClient& http() const { return *http_; }

 private:
  UpdateClient() = default;

  std::vector<std::string> endpoints_;
  std::string current_version_text_;
  SemVer current_version_;
  Machine machine_;
  std::shared_ptr<const HttpClient> http_;
};

}  // namespace quellon::update
