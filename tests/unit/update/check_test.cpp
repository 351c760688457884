/*
 * Runs the update check against a local HTTPS server with canned answers and compares the offered
 * update or the error text. client_for prepares a client for a fixed machine and installed
 * version, and check runs it, returning a failed preparation as the failure of the check. Each
 * test starts its own server, so no answers or request counts carry over. The tests move from one
 * complete manifest to a table of manifests, then to the order of several endpoints and to
 * connections that must be refused.
 */
#include "update/client/check.h"

#include <gtest/gtest.h>

#include "https_server.h"
#include "update/client/endpoint.h"

namespace quellon::update {
namespace {

using testing::CannedResponse;
using testing::CannedServer;
using testing::test_pki;

// A fixed machine keeps the expected paths and platform keys the same on whatever host runs the
// tests.
const Machine kMachine{.target = "linux", .arch = "x86_64", .installer_kind = "app"};
// The keys are listed in the order of preference: first the one that includes the installer kind,
// then the plain one.
constexpr const char* kFallbackMessage =
    "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
    "response `platforms` object";

// Makes a manifest with the URL and signature at the top level and no platforms object, so it
// suits any machine.
std::string dynamic_manifest(const std::string& version) {
  return R"({"version": ")" + version +
         R"(", "url": "https://dl.example/app.tar.gz", "signature": "c2lnbmF0dXJl"})";
}

// By default the client trusts the test server's certificate authority. An empty ca_file leaves it
// with the system's roots. The installed version is 0.1.5 throughout, so offers are judged against
// that.
Result<UpdateClient> client_for(const std::vector<std::string>& endpoints,
                                const std::string& ca_file = test_pki().ca_cert.string()) {
  config::UpdaterSettings settings;
  settings.endpoints = endpoints;
  return UpdateClient::prepare(settings, "0.1.5", kMachine,
                               std::make_shared<CurlHttpClient>(ca_file));
}

Result<std::optional<AvailableUpdate>> check(const std::vector<std::string>& endpoints) {
  auto client = client_for(endpoints);
  if (!client.ok()) return client.failure();
  return client->check();
}

TEST(UpdateCheck, OffersANewerVersionWithEveryField) {
  // The answer exists only at the fully expanded path, so a placeholder left unexpanded could not
  // reach it.
  CannedServer server({{"/linux/x86_64/app/0.1.5/latest.json",
                        {200, R"({"version": "v0.1.6", "notes": "Faster start",
                                  "pub_date": "2025-01-15T18:05:00.250+03:30",
                                  "platforms": {"linux-x86_64-app": {
                                    "url": "https://dl.example/0.1.6.tar.gz",
                                    "signature": "c2ln"}}})"}}});
  // One placeholder is written with its braces percent-encoded, where %7B%7B stands for two
  // opening braces. Both spellings must expand.
  auto result =
      check({server.url("/{{target}}/%7B%7Barch%7D%7D/{{bundle_type}}/"
                        "{{current_version}}/latest.json")});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(*result);
  const AvailableUpdate& update = **result;
  EXPECT_EQ(update.current_version, "0.1.5");
  // The manifest says v0.1.6 and the offer drops the prefix.
  EXPECT_EQ(update.version, "0.1.6");
  EXPECT_EQ(update.notes, "Faster start");
  ASSERT_TRUE(update.date);
  // The fraction .250 is shortened to .25 and the offset gains seconds, while the time of day
  // stays local to that offset.
  EXPECT_EQ(to_display_string(*update.date), "2025-01-15 18:05:00.25 +03:30:00");
  EXPECT_EQ(update.target, "linux");
  EXPECT_EQ(update.download_url, "https://dl.example/0.1.6.tar.gz");
  EXPECT_EQ(update.signature, "c2ln");

  const std::string path = "/linux/x86_64/app/0.1.5/latest.json";
  EXPECT_EQ(server.last_header(path, "Accept"), "application/json");
  EXPECT_EQ(server.last_header(path, "User-Agent"), "quellon-office-updater/0.1.5");
}

// One endpoint answering one manifest: whether it offers something, or how it fails.
TEST(UpdateCheck, DecidesFromTheManifest) {
  struct Case {
    const char* name;
    CannedResponse answer;
    const char* offered;  // version offered, "" for none, nullptr when the check fails
    const char* error = "";
  };
  // With both keys present, the entry for the installer kind must win over the plain one.
  const std::string both_keys = R"({"version": "0.1.6", "platforms": {
      "linux-x86_64": {"url": "https://dl.example/plain", "signature": "s"},
      "linux-x86_64-app": {"url": "https://dl.example/kind", "signature": "s"}}})";
  // Here the platform entry is an array of URL and signature, and it must take precedence over the
  // URL at the top level.
  const std::string beside_url = R"({"version": "0.1.6", "url": "https://dl.example/top",
      "signature": "s", "platforms": {"linux-x86_64": ["https://dl.example/map", "s"]}})";
  // A row's position is its path on the server, and the last two checks of this test rely on rows
  // 4 and 5, so new rows belong after those. 0.1.5-beta.1 ranks below 0.1.5, whereas 0.1.5+1
  // counts as newer. The older manifest for another machine still fails, so the platform is looked
  // up before versions are compared.
  const Case cases[] = {
      {"equal", {200, dynamic_manifest("0.1.5")}, ""},
      {"pre-release of the current", {200, dynamic_manifest("0.1.5-beta.1")}, ""},
      {"older", {200, dynamic_manifest("0.1.4")}, ""},
      {"build metadata only", {200, dynamic_manifest("0.1.5+1")}, "0.1.5+1"},
      {"both keys", {200, both_keys}, "0.1.6"},
      {"platforms beside url", {200, beside_url}, "0.1.6"},
      {"other machine, newer",
       {200, R"({"version": "0.1.6", "platforms": {"linux-aarch64": ["https://d/x", "s"]}})"},
       nullptr,
       kFallbackMessage},
      {"other machine, older",
       {200, R"({"version": "0.1.0", "platforms": {"linux-aarch64": ["https://d/x", "s"]}})"},
       nullptr,
       kFallbackMessage},
      {"no signature",
       {200, R"({"version": "0.1.6", "url": "https://d/x"})"},
       nullptr,
       "the `signature` field was not set on the updater response"},
      {"thirteenth month",
       {200, R"({"version": "0.1.6", "pub_date": "2025-13-01T00:00:00Z",
                 "url": "https://d/x", "signature": "s"})"},
       nullptr,
       "invalid value for `pub_date`: month 13 is out of range"},
      {"server error",
       {500, "oops", "text/plain"},
       nullptr,
       "Could not fetch a valid release JSON from the remote"},
      {"not found", {404, ""}, nullptr, "Could not fetch a valid release JSON from the remote"},
  };
  std::map<std::string, CannedResponse> answers;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    answers["/" + std::to_string(i)] = cases[i].answer;
  CannedServer server(answers);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto result = check({server.url("/" + std::to_string(i))});
    // A null pointer is tested before the string is read, since it marks the rows that expect an
    // error. An empty string means that the check succeeds and offers nothing.
    if (!c.offered) {
      ASSERT_FALSE(result.ok()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    if (*c.offered == '\0') {
      EXPECT_FALSE(*result) << c.name;
    } else {
      ASSERT_TRUE(*result) << c.name;
      EXPECT_EQ((*result)->version, c.offered) << c.name;
    }
  }
  // The table compares only versions, so these two requests confirm which of the competing URLs
  // was chosen.
  EXPECT_EQ((*check({server.url("/4")}))->download_url, "https://dl.example/kind");
  EXPECT_EQ((*check({server.url("/5")}))->download_url, "https://dl.example/map");
}

TEST(UpdateCheck, WalksTheEndpointsInOrder) {
  // The broken answer ends after 12 characters, which is why the parse error expected below is
  // reported at column 13.
  CannedServer server({
      {"/204", {204, ""}},
      {"/newer", {200, dynamic_manifest("0.1.6")}},
      {"/broken", {200, "{\"version\": "}},
      {"/500", {500, ""}},
  });
  const std::string unreachable = testing::unreachable_url();

  // 204 ends the check at once: nothing offered, later endpoints not asked.
  auto result = check({server.url("/204"), server.url("/newer")});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(*result);
  EXPECT_EQ(server.hits("/newer"), 0);

  // A readable manifest clears the errors of the endpoints before it.
  result = check({unreachable, server.url("/broken"), server.url("/newer")});
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->version, "0.1.6");

  // A status outside 2xx leaves the last error as it was.
  result = check({server.url("/broken"), server.url("/500")});
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("parse error at line 1, column 13: ")) << result.error();

  // An unreachable endpoint yields the HTTP client's own text.
  result = check({unreachable});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("Couldn't connect to server"), std::string::npos) << result.error();

  // An empty list is an error and not the same as finding no update.
  result = check({});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoEndpointsMessage);
}

TEST(UpdateCheck, RefusesInsecureEndpointsAndUntrustedServers) {
  CannedServer server({{"/newer", {200, dynamic_manifest("0.1.6")}}});
  std::string insecure = server.url("/newer");
  // Replaces the five characters of https, leaving the rest of the URL as it was.
  insecure.replace(0, 5, "http");
  // A single plain http endpoint makes preparation fail, even when it stands behind a valid one.
  auto client = client_for({server.url("/newer"), insecure});
  ASSERT_FALSE(client.ok());
  EXPECT_EQ(client.error(), kInsecureEndpointMessage);

  // With the system's trust roots alone the test server's certificate is refused.
  auto untrusting = client_for({server.url("/newer")}, "");
  // Preparation succeeds here because the certificate is judged only when the check connects.
  ASSERT_TRUE(untrusting.ok());
  auto result = untrusting->check();
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("certificate"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace quellon::update
