/*
 * Asks the configured endpoints whether a newer release exists. prepare() validates the endpoints
 * and the current version before it builds a client, so check() works from parsed settings.
 * check() tries the endpoints in order until one gives a readable manifest or a 204, then picks
 * this machine's entry and compares versions. An empty optional means there is no update; an error
 * means that no answer could be used.
 */
#include "update/client/check.h"

#include "update/client/endpoint.h"
#include "update/client/manifest.h"

namespace quellon::update {

Result<UpdateClient> UpdateClient::prepare(const config::UpdaterSettings& settings,
                                           std::string current_version, Machine machine,
                                           std::shared_ptr<const HttpClient> http) {
  QUELLON_TRY(check_endpoints_secure(settings.endpoints));
  auto parsed = QUELLON_TRY_VALUE(parse_semver(current_version));
  UpdateClient client;
  client.endpoints_ = settings.endpoints;
  client.current_version_text_ = std::move(current_version);
  client.current_version_ = std::move(parsed);
  client.machine_ = std::move(machine);
  client.http_ = std::move(http);
  return client;
}

Result<UpdateClient> UpdateClient::prepare(const config::BuildConfig& config, std::stop_token stop,
                                           ProxyLookup proxy) {
  return prepare(config.updater, config.version, this_machine(config.updater.bundle_type),
                 std::make_shared<CurlHttpClient>(config.updater.extra_ca_file, std::move(stop),
                                                  std::move(proxy)));
}

Result<std::optional<AvailableUpdate>> UpdateClient::check() const {
  if (endpoints_.empty()) return fail(std::string(kNoEndpointsMessage));
  const std::vector<HttpHeader> headers = {
      {"Accept", "application/json"},
      {"User-Agent", updater_user_agent()},
  };

  std::optional<std::string> last_error;
  std::optional<UpdateManifest> manifest;
  for (const auto& endpoint : endpoints_) {
    // An endpoint that does not expand to a valid URL ends the whole check, unlike a failed fetch,
    // which moves on to the next one.
    auto url =
        QUELLON_TRY_VALUE(parse_url(expand_endpoint(endpoint, current_version_text_, machine_)));

    int status = 0;
    std::string body;
    auto fetched = http_->get(
        url, headers,
        [&](const HttpResponseHead& head) {
          status = head.status;
          return status >= 200 && status <= 299 && status != 204;
        },
        [&](std::string_view piece) {
          body.append(piece);
          return true;
        });
    if (!fetched.ok()) {
      last_error = fetched.error();
      continue;
    }
    // Other statuses are passed over without touching `last_error`. If the first endpoint times
    // out and the second answers 404, the timeout is reported; if both answer 404, the general
    // message is.
    if (status < 200 || status > 299) continue;
    // A 204 is a final answer of no update, even when earlier endpoints failed.
    if (status == 204) return std::optional<AvailableUpdate>();

    auto read = read_update_manifest(body);
    if (!read.ok()) {
      last_error = read.error();
      continue;
    }
    manifest = std::move(*read);
    // Errors from earlier endpoints no longer count once a manifest has been read; otherwise the
    // test after the loop would still fail the check.
    last_error.reset();
    break;
  }
  if (last_error) return fail(*last_error);
  if (!manifest) return fail(std::string(kNoValidReleaseMessage));

  // Strictly greater, so 1.4.0 offered to 1.4.0 is no update, and neither is 1.3.9.
  const bool newer = manifest->version > current_version_;
  // The entry is chosen even for an older or equal version, so a manifest that lacks this
  // machine fails the same way whatever it offers.
  auto entry = QUELLON_TRY_VALUE(choose_platform_entry(*manifest, machine_));
  if (!newer) return std::optional<AvailableUpdate>();
  return std::optional<AvailableUpdate>(AvailableUpdate{
      .current_version = current_version_text_,
      .version = to_string(manifest->version),
      .notes = std::move(manifest->notes),
      .date = manifest->pub_date,
      .target = machine_.target,
      .download_url = std::move(entry.url),
      .signature = std::move(entry.signature),
  });
}

}  // namespace quellon::update
