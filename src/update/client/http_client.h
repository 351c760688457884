#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quellon::update {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Status line and headers of the final response (after redirects).
struct HttpResponseHead {
  int status = 0;
  std::vector<HttpHeader> headers;

  // The first header of that name, compared without regard to ASCII case.
  const std::string* find_header(std::string_view name) const;
};

// Names the update component and its version in every request it makes.
std::string updater_user_agent();

// A streaming HTTP GET. Handlers return false to stop the transfer, which is then not an error.
class HttpClient {
 public:
  using HeadHandler = std::function<bool(const HttpResponseHead&)>;
  using BodyHandler = std::function<bool(std::string_view piece)>;

  virtual ~HttpClient() = default;

  // Calls on_head once, then on_body for every piece of the body as it arrives. Fails with the
  // client's own text when the transfer breaks (connection, TLS, malformed response).
  virtual Status<> get(const std::string& url, const std::vector<HttpHeader>& headers,
                       const HeadHandler& on_head, const BodyHandler& on_body) const = 0;
};

// The proxy for a request to `url`, as the desktop's settings give it: "" for a direct
// connection, else a proxy URL ("http://user:password@host:port", "socks5://host:port"). A
// failure is the request's failure.
using ProxyLookup = std::function<Result<std::string>(const std::string& url)>;

// libcurl with certificate and host-name checks on, http(s) only, and redirects that never go
// from https to http. `extra_ca_file`, when set, is the trust root used instead of the system's.
// Each request goes through the proxy `proxy` names for its URL (directly without a lookup);
// curl's own reading of proxy variables is off. A connection not made within kConnectTimeout and
// a transfer that receives nothing for kStallTimeout fail with curl's text.
class CurlHttpClient final : public HttpClient {
 public:
  static constexpr long kConnectTimeoutSeconds = 30;
  static constexpr long kStallTimeoutSeconds = 60;

  // A transfer under way when `stop` is requested ends as a failure.
  explicit CurlHttpClient(std::string extra_ca_file = {}, std::stop_token stop = {},
                          ProxyLookup proxy = {});

  Status<> get(const std::string& url, const std::vector<HttpHeader>& headers,
               const HeadHandler& on_head, const BodyHandler& on_body) const override;

 private:
  std::string extra_ca_file_;
  std::stop_token stop_;
  ProxyLookup proxy_;
};

}  // namespace quellon::update
