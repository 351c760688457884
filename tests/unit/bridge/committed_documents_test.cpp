/*
 * Tests how a call from a page is credited with an origin. Committing a document to a webview
 * gives it a new token; credit() then needs that webview, its current token and a sender whose
 * origin matches the document's. When one of these does not fit, the result is an unknown caller,
 * not an error. The fixture hands out numbered tokens, so a test can name both the current one and
 * one that was never issued.
 */
#include "bridge/committed_documents.h"

#include <gtest/gtest.h>

namespace quellon::bridge {
namespace {

class CommittedDocumentsTest : public ::testing::Test {
 protected:
  int made = 0;
  // Counting tokens makes them predictable: the first commit in a test gets token-1, the next
  // token-2.
  CommittedDocuments documents{
      [this]() -> Result<std::string> { return "token-" + std::to_string(++made); }};
};

// An unknown caller is neither local nor has a scheme or host. Both parts of the origin are
// checked, so a half-filled one does not pass for unknown.
bool unknown(const config::CallerContext& caller) {
  return !caller.local && caller.origin.scheme.empty() && caller.origin.host.empty();
}

TEST(OriginOfUrl, ReadsWithTheProjectsParserAndRefusesOpaqueOrigins) {
  struct Case {
    const char* url;
    std::optional<config::Origin> origin;
  };
  const Case cases[] = {
      {"http://localhost:3002/", config::Origin{"http", "localhost", 3002}},
      {"HTTP://LocalHost:3002/x?y#z", config::Origin{"http", "localhost", 3002}},
      {"https://office.quellon.com:443/", config::Origin{"https", "office.quellon.com", {}}},
      // A strict parser refuses these, and every call from such a page failed.
      {"http://localhost:3002/a%/b%00?%", config::Origin{"http", "localhost", 3002}},
      {"http://[::1]:3002/", config::Origin{"http", "[::1]", 3002}},
      {"null", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,<p>x", std::nullopt},
      {"quellon-ipc://localhost/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto origin = origin_of_url(c.url);
    // This must be an ASSERT: c.origin is dereferenced below whenever origin has a value, so a
    // mismatch may not go on.
    ASSERT_EQ(origin.has_value(), c.origin.has_value()) << c.url;
    if (origin) {
      EXPECT_EQ(origin->scheme, c.origin->scheme) << c.url;
      EXPECT_EQ(origin->host, c.origin->host) << c.url;
      // Effective ports are compared because a default port may be left out: https with no port
      // and https with :443 both give 443.
      EXPECT_EQ(origin->effective_port(), c.origin->effective_port()) << c.url;
    }
  }
}

TEST_F(CommittedDocumentsTest, CreditsTheCurrentDocumentOnlyWithItsTokenAndOrigin) {
  EXPECT_TRUE(unknown(documents.credit("main", "", "http://localhost:3002")))
      << "nothing committed yet";
  documents.commit("main", "http://localhost:3002/app?x#y");
  const std::string token = documents.token("main");
  ASSERT_EQ(token, "token-1");

  auto caller = documents.credit("main", token, "http://localhost:3002");
  EXPECT_FALSE(unknown(caller));
  // The credited origin has no path, query or fragment, though the committed URL had all three.
  EXPECT_TRUE(caller.origin == *origin_of_url("http://localhost:3002"));

  struct Case {
    const char* what;
    std::string webview, token, sender;
  };
  const Case refused[] = {
      {"no token", "main", "", "http://localhost:3002"},
      {"a guessed token", "main", "token-2", "http://localhost:3002"},
      {"another webview", "other", token, "http://localhost:3002"},
      {"an opaque sender (sandboxed document, data: URL)", "main", token, "null"},
      {"a sender of another origin (a frame)", "main", token, "http://127.0.0.1:3002"},
      {"another port", "main", token, "http://localhost:3003"},
      {"no sender origin", "main", token, ""},
  };
  for (const auto& c : refused)
    EXPECT_TRUE(unknown(documents.credit(c.webview, c.token, c.sender))) << c.what;
}

// The sender's origin text is compared with the document's before any parse: the comparison must
// decide as the parse does, for documents whose origin does not read back as itself too.
TEST_F(CommittedDocumentsTest, TheSendersOriginTextDecidesAsItsParseWould) {
  struct Case {
    const char* document;
    const char* sender;
    bool credited;
  };
  // Upper case and an explicit :443 differ from the document's origin as text but parse to the
  // same origin, so they must be credited. For about:blank, equal-looking opaque text such as null
  // must still be refused.
  const Case cases[] = {
      {"http://localhost:3002/app", "http://localhost:3002", true},
      {"http://localhost:3002/app", "HTTP://LOCALHOST:3002", true},
      {"https://office.quellon.com/", "https://office.quellon.com:443", true},
      {"http://[::1]:3002/", "http://[::1]:3002", true},
      // A blob: document's origin is its creator's, which its own scheme and host do not say.
      {"blob:http://localhost:3002/0b7e9c4a", "http://localhost:3002", false},
      {"about:blank", "null", false},
      {"about:blank", "", false},
  };
  for (const auto& c : cases) {
    documents.commit("main", c.document);
    // The current token is passed each time, which leaves the sender's origin as the deciding
    // part.
    auto caller = documents.credit("main", documents.token("main"), c.sender);
    EXPECT_EQ(!unknown(caller), c.credited) << c.document << " from " << c.sender;
  }
}

TEST_F(CommittedDocumentsTest, ACommitVoidsTheTokenOfTheDocumentBefore) {
  documents.commit("main", "http://127.0.0.1:3002/");
  const std::string before = documents.token("main");
  EXPECT_FALSE(unknown(documents.credit("main", before, "http://127.0.0.1:3002")));

  // The refused page navigated to the allowed origin: what it sent is its own, never the new
  // document's.
  documents.commit("main", "http://localhost:3002/");
  // The old token fails with the old origin and with the new one. The last check shows that the
  // new document itself is credited, so the refusals come from the token.
  EXPECT_TRUE(unknown(documents.credit("main", before, "http://127.0.0.1:3002")));
  EXPECT_TRUE(unknown(documents.credit("main", before, "http://localhost:3002")));
  EXPECT_FALSE(unknown(documents.credit("main", documents.token("main"), "http://localhost:3002")));
}

TEST_F(CommittedDocumentsTest, OpaqueDocumentsAndMissingTokensCreditNothing) {
  documents.commit("main", "about:blank");
  EXPECT_TRUE(unknown(documents.credit("main", documents.token("main"), "null")));
  EXPECT_TRUE(unknown(documents.credit("main", documents.token("main"), "http://localhost:3002")));

  // When no token can be made, the commit leaves an empty one. An empty token in a request must
  // not match it, or a page sending no token would be credited.
  CommittedDocuments without_random([]() -> Result<std::string> { return fail("no entropy"); });
  without_random.commit("main", "http://localhost:3002/");
  EXPECT_EQ(without_random.token("main"), "");
  EXPECT_TRUE(unknown(without_random.credit("main", "", "http://localhost:3002")));
}

}  // namespace
}  // namespace quellon::bridge
