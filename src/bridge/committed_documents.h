#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/access_policy.h"

namespace quellon::bridge {

// The origin of a URL as the project's URL parser reads it; nullopt when the origin is opaque
// ("null") or the text is no URL.
std::optional<config::Origin> origin_of_url(std::string_view text);

// The top-frame document that each webview shows, as the engine reports its commits. Each commit
// gets a fresh token that the shell hands only to that document's bridge; a request is credited
// to the committed document's origin only when it carries the current token and the origin the
// engine gave its sender agrees. Anything else is an unknown caller, which no grant matches: a
// document the webview has already left, a frame inside the page, an opaque origin.
class CommittedDocuments {
 public:
  using TokenSource = std::function<Result<std::string>()>;

  explicit CommittedDocuments(TokenSource tokens);

  // A new document committed in `webview` at `url`; every earlier token of the webview is void.
  void commit(const std::string& webview, std::string_view url);
  // The current document's token; empty before the first commit or when none could be made.
  std::string token(std::string_view webview) const;

  // `sender_origin` is the serialised origin the engine reports for the sender.
  config::CallerContext credit(std::string_view webview, std::string_view token,
                               std::string_view sender_origin) const;

 private:
  struct Document {
    std::string token;
    std::optional<config::Origin> origin;
    // The origin as the URL parser serialises it, which is how the engine sends it: a sender
    // origin of exactly this text needs no parse. Empty when there is none to compare.
    std::string serialised_origin;
  };

  TokenSource tokens_;
  std::map<std::string, Document, std::less<>> documents_;
};

}  // namespace quellon::bridge
