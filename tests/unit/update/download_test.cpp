#include "update/client/download.h"

#include <gtest/gtest.h>

#include "https_server.h"

namespace quellon::update {
namespace {

using testing::HttpsServer;
using testing::test_pki;

// 64 KiB in 16 pieces, so the client sees the body in more than one piece.
const std::string kArchive = [] {
  std::string s;
  // The alphabet repeats after 26 bytes and 4096 leaves a remainder of 14, so the first piece
  // starts at 'a' and the second at 'o'. A piece sent twice in a row or skipped therefore shows in
  // the comparison.
  for (int i = 0; i < 65536; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}();

// Writes one piece of at most 4096 bytes and leaves the rest to the next call: httplib calls a
// provider again with the offset moved on by what was written.
void serve_in_pieces(httplib::DataSink& sink, std::size_t offset, std::size_t length) {
  sink.write(kArchive.data() + offset, std::min<std::size_t>(length, 4096));
}

struct Downloaded {
  Result<std::string> archive;
  std::vector<UpdateProgress> events;
};

Downloaded download(const std::string& url) {
  CurlHttpClient http(test_pki().ca_cert.string());
  std::vector<UpdateProgress> events;
  auto archive = download_update(http, url, [&](const UpdateProgress& p) { events.push_back(p); });
  return {std::move(archive), std::move(events)};
}

void expect_progress_adds_up(const std::vector<UpdateProgress>& events,
                             std::optional<std::uint64_t> total) {
  EXPECT_GT(events.size(), 1u);
  std::uint64_t previous = 0;
  for (const auto& e : events) {
    // Counts are running totals, not piece sizes, such as 4096, 8192 and so on up to 65536.
    // Strictly greater also rejects an event that adds no bytes, the first one included, as
    // previous starts at 0.
    EXPECT_GT(e.downloaded, previous);
    EXPECT_EQ(e.total, total);
    previous = e.downloaded;
  }
  EXPECT_EQ(previous, kArchive.size());
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server_.routes();
    routes.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kArchive.size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 serve_in_pieces(sink, offset, length);
                                 return true;
                               });
    });
    routes.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [](std::size_t offset, httplib::DataSink& sink) {
                                         // No size is announced here, so the provider must say
                                         // when the body ends: at offset 65536 nothing is left and
                                         // done() sends the closing chunk.
                                         if (offset < kArchive.size())
                                           serve_in_pieces(sink, offset, kArchive.size() - offset);
                                         else
                                           sink.done();
                                         return true;
                                       });
    });
    routes.Get("/plus-length", [](const httplib::Request&, httplib::Response& res) {
      // The header is written by hand to carry the plus sign, so the body has to match it: 1024
      // bytes at offset 0, then done() at offset 1024.
      res.set_header("Content-Length", "+1024");
      res.set_content_provider("application/octet-stream",
                               [](std::size_t offset, httplib::DataSink& sink) {
                                 if (offset == 0)
                                   sink.write(kArchive.data(), 1024);
                                 else
                                   sink.done();
                                 return true;
                               });
    });
    // Half of the announced body, then the connection ends.
    routes.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kArchive.size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // Eight pieces bring the offset to 32768, half of 65536; the next
                                 // call returns false, and httplib gives up the connection with
                                 // the other half unsent.
                                 if (offset >= kArchive.size() / 2) return false;
                                 serve_in_pieces(sink, offset, length);
                                 return true;
                               });
    });
    routes.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    routes.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("refused", "text/plain");
    });
    // The target is built when the request comes in, because the port is not known until start()
    // has run.
    routes.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.url("/sized"));
    });
    routes.Get("/to-plain-http", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(plain_port_) + "/archive");
    });
    routes.Get("/request-headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept") + "|" + req.get_header_value("User-Agent"),
                      "text/plain");
    });
    // The same archive without TLS, the target of a downgrading redirect.
    plain_.Get("/archive", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(kArchive, "application/octet-stream");
    });
    plain_port_ = plain_.bind_to_any_port("127.0.0.1");
    plain_thread_ = std::thread([this] { plain_.listen_after_bind(); });
    server_.start();
  }

  // stop() makes listen_after_bind return, which lets the join finish. The join is needed because
  // destroying a joinable std::thread ends the process; server_ does the same in its own
  // destructor.
  void TearDown() override {
    plain_.stop();
    plain_thread_.join();
  }

  httplib::Server plain_;
  int plain_port_ = 0;
  std::thread plain_thread_;
  HttpsServer server_;
};

TEST_F(Download, ReportsEveryPieceWithTheContentLength) {
  auto d = download(server_.url("/sized"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_EQ(*d.archive, kArchive);
  expect_progress_adds_up(d.events, kArchive.size());
}

TEST_F(Download, ChunkedBodyHasNoTotal) {
  auto d = download(server_.url("/chunked"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_EQ(*d.archive, kArchive);
  expect_progress_adds_up(d.events, std::nullopt);
}

TEST_F(Download, ContentLengthWithPlusSignCounts) {
  auto d = download(server_.url("/plus-length"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_EQ(d.archive->size(), 1024u);
  ASSERT_FALSE(d.events.empty());
  EXPECT_EQ(d.events.back(), (UpdateProgress{1024, 1024}));
}

// A connection cut in the middle fails with the HTTP client's message; the pieces that arrived
// were reported, and half an archive is never handed on as a whole one.
TEST_F(Download, ConnectionCutMidwayFailsWithTheClientsMessage) {
  auto d = download(server_.url("/cut"));
  ASSERT_FALSE(d.archive.ok()) << "half an archive was accepted";
  // The first letter is left out so that both "Transfer" and "transfer" match.
  EXPECT_NE(d.archive.error().find("ransfer"), std::string::npos) << d.archive.error();
  ASSERT_FALSE(d.events.empty());
  EXPECT_LE(d.events.back().downloaded, kArchive.size() / 2);
  EXPECT_EQ(d.events.back().total, kArchive.size());
}

TEST_F(Download, EmptyBodySendsNoEvent) {
  auto d = download(server_.url("/empty"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_TRUE(d.archive->empty());
  EXPECT_TRUE(d.events.empty());
}

TEST_F(Download, StatusOutside2xxFailsWithItsReasonPhrase) {
  const std::pair<int, const char*> cases[] = {
      {403, "`Download request failed with status: 403 Forbidden`"},
      {404, "`Download request failed with status: 404 Not Found`"},
      {500, "`Download request failed with status: 500 Internal Server Error`"},
      {599, "`Download request failed with status: 599 <unknown status code>`"},
  };
  // 599 has no registered reason phrase, which shows the placeholder used instead. The server
  // sends the body "refused" each time, so an empty event list means that a refusal's text is not
  // counted as progress.
  for (const auto& [status, message] : cases) {
    auto d = download(server_.url("/status/" + std::to_string(status)));
    ASSERT_FALSE(d.archive.ok()) << status;
    EXPECT_EQ(d.archive.error(), message);
    EXPECT_TRUE(d.events.empty()) << status;
  }
}

TEST_F(Download, FollowsRedirectsButNeverToPlainHttp) {
  auto d = download(server_.url("/moved"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_EQ(*d.archive, kArchive);

  // The plain server is listening and would hand out the whole archive, so this failure comes from
  // the client refusing the scheme and not from a connection that could not be made. The text is
  // libcurl's own.
  d = download(server_.url("/to-plain-http"));
  ASSERT_FALSE(d.archive.ok());
  EXPECT_EQ(d.archive.error(), "Protocol \"http\" not supported or disabled in libcurl");
  EXPECT_TRUE(d.events.empty());
}

TEST_F(Download, AsksForAnArchiveInTheUpdatersName) {
  auto d = download(server_.url("/request-headers"));
  ASSERT_TRUE(d.archive.ok()) << d.archive.error();
  EXPECT_EQ(*d.archive, "application/octet-stream|quellon-office-updater/0.1.5");
}

TEST(ContentLength, ReadsOnlyPlainUnsignedNumbers) {
  // One leading plus is allowed, then ASCII digits and nothing else: blanks, a second sign and a
  // hex prefix give no value. 18446744073709551615 is the largest 64-bit number; one more gives
  // nullopt instead of wrapping round to 0.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"1024", 1024},
      {"+1024", 1024},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"10 24", std::nullopt},
      {" 1024", std::nullopt},
      {"1024\t", std::nullopt},
      {"0x10", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // ARABIC-INDIC DIGIT ONE
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parse_content_length(text), expected) << '"' << text << '"';
}

TEST(UpdateProgressJson, CarriesDownloadedAndTotalInOrder) {
  EXPECT_EQ(update_progress_json({4096, 65536}).dump(), R"({"downloaded":4096,"total":65536})");
  // An unknown total is written as null, not left out, and the largest count keeps its twenty
  // digits.
  EXPECT_EQ(update_progress_json({UINT64_MAX, std::nullopt}).dump(),
            R"({"downloaded":18446744073709551615,"total":null})");
}

}  // namespace
}  // namespace quellon::update
