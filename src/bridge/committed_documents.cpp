/*
 * Remembers one document per webview and decides whether a request may be credited to its origin.
 * commit() overwrites the entry with a new token and the parsed origin. credit() needs a known
 * webview, a matching token, a stored origin and an agreeing sender, and otherwise returns a
 * default CallerContext.
 */
#include "bridge/committed_documents.h"

#include "bridge/invoke_key.h"
#include "url/url.h"

namespace quellon::bridge {

namespace {

std::optional<config::Origin> origin_of(const std::optional<url::Url>& parsed) {
  if (!parsed || parsed->origin() == "null") return std::nullopt;
  return config::Origin{parsed->scheme(), parsed->hostname(), parsed->port_number()};
}

}  // namespace

std::optional<config::Origin> origin_of_url(std::string_view text) {
  return origin_of(url::parse(text));
}

CommittedDocuments::CommittedDocuments(TokenSource tokens) : tokens_(std::move(tokens)) {}

void CommittedDocuments::commit(const std::string& webview, std::string_view url) {
  auto token = tokens_();
  auto parsed = url::parse(url);
  auto origin = origin_of(parsed);
  std::string serialised = origin ? parsed->origin() : std::string();
  // Kept only where reading it back gives the same origin (not for a blob: document's, say), so
  // that comparing the text decides exactly as parsing the sender's origin would.
  if (origin_of_url(serialised) != origin) serialised.clear();
  // If no token could be made, an empty one is stored and credit() refuses the document until the
  // next commit.
  documents_[webview] = {token.ok() ? *token : std::string(), origin, std::move(serialised)};
}

std::string CommittedDocuments::token(std::string_view webview) const {
  auto found = documents_.find(webview);
  return found == documents_.end() ? std::string() : found->second.token;
}

config::CallerContext CommittedDocuments::credit(std::string_view webview, std::string_view token,
                                                 std::string_view sender_origin) const {
  auto found = documents_.find(webview);
  if (found == documents_.end()) return {};
  const Document& document = found->second;
  // The empty test must stay: without it an empty token in a request could match a document that
  // has none.
  if (document.token.empty() || !same_secret(document.token, token)) return {};
  if (!document.origin) return {};
  if (!document.serialised_origin.empty() && sender_origin == document.serialised_origin)
    return {false, *document.origin};
  // Text that differs from the stored form may still parse to the same origin, so the mismatch
  // above is not yet a refusal.
  auto sender = origin_of_url(sender_origin);
  if (!sender || !(*sender == *document.origin)) return {};
  return {false, *document.origin};
}

}  // namespace quellon::bridge
