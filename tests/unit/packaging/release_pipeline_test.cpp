// An update made the way a publisher makes it (this build's update archive, signed by
// quellon-release, announced by its manifest) and served over HTTPS, installed through the shell's
// own update path: check, download, verification and replacement of an installed application
// directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "base64_encode.h"
#include "contract/command_error.h"
#include "https_server.h"
#include "install_test_support.h"
#include "support/files.h"
#include "support/run_program.h"
#include "update/client/install.h"
#include "update/client/update_commands.h"
#include "update/install/verify.h"

namespace quellon::update {
namespace {

namespace fs = std::filesystem;
using quellon::support::ProgramRun;
using quellon::support::run_program;
using testing::HttpsServer;
using testing::ScratchDir;
using testing::snapshot;
using testing::test_pki;

// Serves as file name, server route and end of the manifest's URL, so the three agree.
constexpr const char* kArchiveName = "quellon-office-desktop-0.1.6.tar.gz";

void expect_ran(const ProgramRun& run, const std::string& what) {
  ASSERT_EQ(run.status, 0) << what << "\n" << run.out << run.err;
}

// A fresh install of this build's application directory, as `cmake --install` lays it out.
fs::path install_application(const fs::path& prefix) {
  // Installs component app, while the update archive below is packed from app-next, so the
  // installed tree and the update come from separate components.
  expect_ran(run_program({QUELLON_CMAKE_COMMAND, "--install", QUELLON_BUILD_DIR, "--component",
                          "app", "--prefix", prefix.native()}),
             "cmake --install");
  return prefix / QUELLON_APP_DESTINATION;
}

// Builds, signs and announces one update for the whole suite and serves it over HTTPS. The members
// are static because SetUpTestSuite runs once, before the first test, and they live until
// TearDownTestSuite. A test changes what is downloaded by assigning to *served_archive_, while
// archive_ keeps the published bytes.
class ReleasePipeline : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir();
    server_ = new HttpsServer();
    // The handlers look through the static pointers when a request arrives, so they can be
    // registered before the strings exist. No request may come in until both strings are set.
    server_->routes().Get("/latest.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(*manifest_, "application/json");
    });
    server_->routes().Get(std::string("/") + kArchiveName,
                          [](const httplib::Request&, httplib::Response& res) {
                            res.set_content(*served_archive_, "application/octet-stream");
                          });
    // Started before the manifest step, which needs the server's URL.
    server_->start();

    const auto at = [](const char* name) { return (scratch_->path() / name).native(); };
    expect_ran(run_program({QUELLON_CMAKE_COMMAND, "-DBUILD_DIR=" QUELLON_BUILD_DIR,
                            "-DAPP_DESTINATION=" QUELLON_APP_DESTINATION, "-DCOMPONENT=app-next",
                            "-DOUTPUT=" + at(kArchiveName), "-P", QUELLON_UPDATE_ARCHIVE_SCRIPT}),
               "update archive");
    const std::string tool = QUELLON_RELEASE_TOOL;
    // The order of the three tool runs is fixed: sign needs the secret key, and manifest needs the
    // signature.
    expect_ran(run_program({tool, "keygen", "--public-key", at("release.pub"), "--secret-key",
                            at("release.key")}),
               "keygen");
    expect_ran(run_program({tool, "sign", "--secret-key", at("release.key"), "--version", "0.1.6",
                            at(kArchiveName)}),
               "sign");
    // The signature is taken from the archive's path plus .sig, where the sign step has to have
    // left it.
    expect_ran(run_program({tool, "manifest", "--version", "0.1.6", "--url",
                            server_->url(std::string("/") + kArchiveName), "--signature",
                            at(kArchiveName) + std::string(".sig"), "--notes", "0.1.6", "--output",
                            at("latest.json")}),
               "manifest");
    archive_ = new std::string(testing::read_file(at(kArchiveName)));
    manifest_ = new std::string(testing::read_file(at("latest.json")));
    served_archive_ = new std::string(*archive_);
    // The setting holds the whole public key file in base64, its comment line included, not just
    // the key line.
    pubkey_setting_ =
        new std::string(release::encode_base64(testing::read_file(at("release.pub"))));

    // What the archive unpacks to, by the system's tar.
    fs::create_directories(at("unpacked"));
    expect_ran(run_program({"tar", "-xzf", at(kArchiveName), "-C", at("unpacked")}), "tar");
  }
  static void TearDownTestSuite() {
    // The server goes first, since its handlers read strings that are deleted below.
    delete server_;
    delete scratch_;
    delete archive_;
    delete manifest_;
    delete served_archive_;
    delete pubkey_setting_;
  }

  // The shell's configuration, asking the test server with the publisher's key.
  static config::BuildConfig shell_config() {
    // Starts from the build's own settings and replaces only the manifest address, the additional
    // CA and the public key, so the rest of the update path runs as configured for this build.
    auto config = config::make_build_config();
    EXPECT_TRUE(config.ok());
    config->updater.endpoints = {server_->url("/latest.json")};
    config->updater.extra_ca_file = test_pki().ca_cert.string();
    config->updater.pubkey = *pubkey_setting_;
    return *config;
  }

  static ScratchDir* scratch_;
  static HttpsServer* server_;
  static std::string* archive_;
  static std::string* manifest_;
  static std::string* served_archive_;
  static std::string* pubkey_setting_;
};

// These stay null until SetUpTestSuite fills them.
ScratchDir* ReleasePipeline::scratch_ = nullptr;
HttpsServer* ReleasePipeline::server_ = nullptr;
std::string* ReleasePipeline::archive_ = nullptr;
std::string* ReleasePipeline::manifest_ = nullptr;
std::string* ReleasePipeline::served_archive_ = nullptr;
std::string* ReleasePipeline::pubkey_setting_ = nullptr;

TEST_F(ReleasePipeline, PublishedUpdateInstallsAndATamperedOneChangesNothing) {
  std::string tampered = *archive_;
  // Flips the lowest bit of the middle byte. The length stays the same and the manifest still
  // carries the signature of the original, so the signature check is what has to notice the
  // change.
  tampered[tampered.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    std::string served;
    std::optional<std::string> error;
  } cases[] = {
      {"as published", *archive_, std::nullopt},
      {"changed on the way", tampered,
       contract::CommandError::update_failed("The signature verification failed").message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    *served_archive_ = c.served;
    // A new directory for each case, so the tampered case starts from a fresh install and not from
    // the result of the first.
    const ScratchDir work(scratch_->path());
    const fs::path installed = install_application(work.path() / "prefix");
    // This file is not part of the update: a successful install has to remove it, a refused one
    // has to leave it. It is written before the snapshot so that the snapshot includes it.
    testing::write_text(installed / "left-from-0.1.5", "old");
    const auto before = snapshot(installed);
    fs::create_directories(work.path() / "tmp");

    bool restarted = false;
    int progress_events = 0;
    // Verification is the real one. The install callback only supplies scratch locations, so the
    // update lands in this case's directory, and the restart callback just records that it was
    // called, which keeps the test process running.
    const auto error = install_update_command(
        "0.1.6", shell_config(),
        {.verify = verify_update,
         .install =
             [&](std::string_view archive, std::string_view signature, std::string_view version) {
               return install_update({archive, signature, version},
                                     {.installed_location = installed,
                                      .temp_dir = work.path() / "tmp",
                                      .home_dir = work.path()});
             }},
        [&](std::vector<std::string>) { restarted = true; },
        [&](const Json&) { ++progress_events; });

    // Expected in both cases: the archive is downloaded before its signature can be checked, so a
    // tampered one reports progress too.
    EXPECT_GT(progress_events, 0);
    if (c.error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->message(), *c.error);
      EXPECT_FALSE(restarted);
      EXPECT_EQ(snapshot(installed), before);
    } else {
      EXPECT_FALSE(error.has_value()) << (error ? error->message() : "");
      EXPECT_TRUE(restarted);
      // Equality with the unpacked archive shows that the directory was replaced; unpacking over
      // the old one would leave left-from-0.1.5 behind.
      EXPECT_EQ(snapshot(installed),
                snapshot(scratch_->path() / "unpacked" / "quellon-office-desktop"));
    }
  }
}

}  // namespace
}  // namespace quellon::update
