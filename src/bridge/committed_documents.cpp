#include "bridge/committed_documents.h"

#include "bridge/invoke_key.h"
#include "url/url.h"

namespace quellon::bridge {

std::optional<config::Origin> origin_of_url(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || parsed->origin() == "null") return std::nullopt;
  return config::Origin{parsed->scheme(), parsed->hostname(), parsed->port_number()};
}

CommittedDocuments::CommittedDocuments(TokenSource tokens) : tokens_(std::move(tokens)) {}

void CommittedDocuments::commit(const std::string& webview, std::string_view url) {
  auto token = tokens_();
  documents_[webview] = {token.ok() ? *token : std::string(), origin_of_url(url)};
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
  if (document.token.empty() || !same_secret(document.token, token)) return {};
  auto sender = origin_of_url(sender_origin);
  if (!document.origin || !sender || !(*sender == *document.origin)) return {};
  return {false, *document.origin};
}

}  // namespace quellon::bridge
