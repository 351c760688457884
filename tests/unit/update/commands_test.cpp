/*
 * Runs the check and install commands against two local HTTPS servers and compares their JSON
 * answers, messages and order of steps. One server hands out manifests whose URLs lead to the
 * other, which serves the archive and counts requests. The verify, install and restart steps are
 * fakes that check their arguments and add their names to a shared list, so nothing is really
 * installed or restarted. The archive server has to run before the manifests are built, because
 * they contain its address.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "https_server.h"
#include "update/client/endpoint.h"
#include "update/client/update_commands.h"

namespace quellon::update {
namespace {

using contract::CommandError;
using testing::CannedResponse;
using testing::CannedServer;
using testing::HttpsServer;
using testing::test_pki;

namespace fs = std::filesystem;

// The size matters as well as the content: progress events must report 40000 as the total and end
// there.
const std::string kArchive(40000, 'z');
// Where the fake installation keeps the replaced version.
constexpr std::string_view kPrevious = "/opt/quellon-office-desktop.previous";

// Builds the expected message through the same CommandError factory, so the tests need to state
// only the detail. One test below spells out the full text.
std::string failure(std::string_view detail) {
  return CommandError::update_failed(std::string(detail)).message();
}

// The build's own configuration, pointed at the test servers.
config::BuildConfig config_for(const std::string& endpoint) {
  auto config = config::make_build_config();
  EXPECT_TRUE(config.ok());
  // Only the endpoint and the extra certificate file are replaced. The version and the public key
  // stay those of the build, and the fakes compare against them.
  config->updater.endpoints = {endpoint};
  config->updater.extra_ca_file = test_pki().ca_cert.string();
  return *config;
}

class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    archives_.routes().Get("/archive.tar.gz",
                           [this](const httplib::Request&, httplib::Response& res) {
                             // Counted for the missing archive too, so the number shows that a
                             // download was attempted, not that it succeeded.
                             ++archive_requests_;
                             res.set_content(kArchive, "application/octet-stream");
                           });
    archives_.routes().Get("/gone.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
      ++archive_requests_;
      res.status = 404;
    });
    archives_.start();
    // extra is inserted just before the closing brace, so it must begin with a comma when it is
    // not empty.
    const auto manifest = [&](const std::string& version, const std::string& archive,
                              const std::string& extra = "") {
      return CannedResponse{200, R"({"version": ")" + version + R"(", "url": ")" +
                                     archives_.url(archive) + R"(", "signature": "c2ln")" + extra +
                                     "}"};
    };
    // The server is held in an optional because its answers can be put together only after the
    // archive server has a URL.
    manifests_.emplace(std::map<std::string, CannedResponse>{
        {"/0.1.6", manifest("0.1.6", "/archive.tar.gz")},
        {"/0.1.6-notes",
         manifest("v0.1.6", "/archive.tar.gz",
                  R"(, "notes": "Faster start", "pub_date": "2025-01-15T08:05:00Z")")},
        {"/0.1.7", manifest("0.1.7", "/archive.tar.gz")},
        {"/0.1.5", manifest("0.1.5", "/archive.tar.gz")},
        {"/0.1.6-gone", manifest("0.1.6", "/gone.tar.gz")},
        {"/204", {204, ""}},
        {"/500", {500, ""}},
    });
  }

  config::BuildConfig config(const std::string& manifest_path) {
    return config_for(manifests_->url(manifest_path));
  }

  // Runs install-update with fakes that record what reaches them.
  std::optional<CommandError> install(const std::string& manifest_path,
                                      std::string_view expected_version,
                                      Status<> verify_result = Ok{},
                                      Status<> install_result = Ok{}) {
    // The fakes refer to this local copy and to the parameters, so they are valid only while this
    // call runs.
    const auto cfg = config(manifest_path);
    return install_update_command(
        expected_version, cfg,
        {.verify =
             [&](std::string_view archive, std::string_view pubkey, std::string_view signature,
                 std::string_view version, std::string_view current) {
               steps_.push_back("verify");
               EXPECT_EQ(current, cfg.version);
               EXPECT_EQ(archive, kArchive);
               EXPECT_EQ(pubkey, cfg.updater.pubkey);
               EXPECT_EQ(signature, "c2ln");
               // Holds for the manifest that says v0.1.6 as well, so the prefix must be gone
               // before verification.
               EXPECT_EQ(version, "0.1.6");
               return verify_result;
             },
         .install = [&](std::string_view archive, std::string_view signature,
                        std::string_view version) -> Result<fs::path> {
           steps_.push_back("install");
           EXPECT_EQ(archive, kArchive);
           // For a helper that verifies again.
           EXPECT_EQ(signature, "c2ln");
           EXPECT_EQ(version, "0.1.6");
           // A failing row returns its error here, while success names the directory of the
           // replaced version, which the command hands on to the restart step.
           if (!install_result.ok()) return install_result.failure();
           return fs::path(kPrevious);
         }},
        [&](std::vector<std::string> environment) {
          // Only records the request. Control returns to the command, so the test can look at its
          // result.
          steps_.push_back("restart");
          restart_environment_ = std::move(environment);
        },
        [&](const Json& payload) { events_.push_back(payload); });
  }

  HttpsServer archives_;
  // Atomic because the server's handlers change it on other threads while the test reads it.
  std::atomic<int> archive_requests_ = 0;
  std::optional<CannedServer> manifests_;
  std::vector<std::string> steps_;
  std::vector<std::string> restart_environment_;
  std::vector<Json> events_;
};

TEST_F(UpdateCommands, CheckAnswersUpdateInfoOrNull) {
  // The answers are compared as exact JSON text, so key order counts. Absent notes and date appear
  // as null, and the hour is printed without a leading zero.
  const std::pair<const char*, const char*> cases[] = {
      {"/0.1.6-notes", R"({"currentVersion":"0.1.5","version":"0.1.6","notes":"Faster start",)"
                       R"("date":"2025-01-15 8:05:00.0 +00:00:00","target":"linux"})"},
      {"/0.1.6",
       R"({"currentVersion":"0.1.5","version":"0.1.6","notes":null,"date":null,"target":"linux"})"},
      {"/0.1.5", "null"},
      {"/204", "null"},
  };
  for (const auto& [path, expected] : cases) {
    auto answer = check_for_update_command(config(path));
    ASSERT_TRUE(answer.ok()) << path << ": " << answer.error().message();
    EXPECT_EQ(answer->dump(), expected) << path;
  }
  // Checking for an update must not fetch the archive.
  EXPECT_EQ(archive_requests_, 0);
}

TEST_F(UpdateCommands, CheckFailuresCarryTheStepsMessage) {
  auto answer = check_for_update_command(config("/500"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind(), CommandError::Kind::UpdateFailed);
  // The complete message is written out here, prefix included, because failure() would follow any
  // change made to the prefix.
  EXPECT_EQ(answer.error().message(),
            "بررسی یا نصب به\u200Cروزرسانی ممکن نشد: Could not fetch a valid release JSON from "
            "the remote");

  // Changes the scheme in a copy of the configuration, so the request is refused for the endpoint
  // and not for the manifest.
  auto cfg = config("/0.1.6");
  cfg.updater.endpoints[0].replace(0, 5, "http");
  answer = check_for_update_command(cfg);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message(), failure(kInsecureEndpointMessage));
}

TEST_F(UpdateCommands, InstallRunsEveryStepInOrder) {
  EXPECT_EQ(install("/0.1.6-notes", "0.1.6"), std::nullopt);
  EXPECT_EQ(steps_, (std::vector<std::string>{"verify", "install", "restart"}));
  // The new process learns where the replaced version is, to remove it.
  EXPECT_EQ(restart_environment_,
            (std::vector<std::string>{"QUELLON_PREVIOUS_VERSION_DIR=" + std::string(kPrevious)}));
  // Without this check a run with no events would skip the loop below.
  ASSERT_FALSE(events_.empty());
  std::uint64_t previous = 0;
  for (const Json& e : events_) {
    ASSERT_EQ(e.size(), 2u);
    // Starting from 0, each event must report more bytes than the one before, so repeated values
    // and an initial zero are both rejected.
    EXPECT_GT(e.at("downloaded").get<std::uint64_t>(), previous);
    previous = e.at("downloaded").get<std::uint64_t>();
    EXPECT_EQ(e.at("total"), kArchive.size());
  }
  // The last event must reach the full 40000 bytes.
  EXPECT_EQ(previous, kArchive.size());
}

TEST_F(UpdateCommands, InstallStopsAtTheFirstFailedStep) {
  // steps lists the fakes that ran up to and including the failing one. The two results default to
  // success, so a row sets one only to make that step fail.
  struct Case {
    const char* manifest;
    const char* expected_version;
    std::string message;
    std::vector<std::string> steps;
    bool downloads;
    Status<> verify_result = Ok{};
    Status<> install_result = Ok{};
  };
  // The expected version must equal the offered one character for character, so a leading v or
  // space is refused before any download. With 0.1.5 the strings agree, but nothing newer is
  // offered, and that message is the one reported.
  const Case cases[] = {
      {"/0.1.7", "0.1.6", std::string(kVersionChangedMessage), {}, false},
      {"/0.1.6", "v0.1.6", std::string(kVersionChangedMessage), {}, false},
      {"/0.1.6", " 0.1.6", std::string(kVersionChangedMessage), {}, false},
      {"/0.1.5", "0.1.5", std::string(kNoNewVersionMessage), {}, false},
      {"/204", "0.1.6", std::string(kNoNewVersionMessage), {}, false},
      {"/500", "0.1.6", "Could not fetch a valid release JSON from the remote", {}, false},
      {"/0.1.6-gone", "0.1.6", "`Download request failed with status: 404 Not Found`", {}, true},
      {"/0.1.6",
       "0.1.6",
       "The signature verification failed",
       {"verify"},
       true,
       fail("The signature verification failed")},
      {"/0.1.6",
       "0.1.6",
       "Failed to move the new app into place",
       {"verify", "install"},
       true,
       Ok{},
       fail("Failed to move the new app into place")},
  };
  for (const auto& c : cases) {
    // All rows share one fixture, so the records of the previous row must be cleared before the
    // next install.
    steps_.clear();
    events_.clear();
    archive_requests_ = 0;
    const auto error = install(c.manifest, c.expected_version, c.verify_result, c.install_result);
    const std::string label = std::string(c.manifest) + " expecting '" + c.expected_version + "'";
    ASSERT_TRUE(error) << label;
    EXPECT_EQ(error->message(), failure(c.message)) << label;
    EXPECT_EQ(steps_, c.steps) << label;
    // Compares whether a request was made at all, not how many there were.
    EXPECT_EQ(archive_requests_ > 0, c.downloads) << label;
    // Progress only ever comes from a body that arrived.
    EXPECT_EQ(!events_.empty(), c.downloads && c.message.find("404") == std::string::npos) << label;
  }
}

}  // namespace
}  // namespace quellon::update
