#include "update/client/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "common/ascii.h"
#include "config/build_version.h"

namespace quellon::update {
namespace {

constexpr long kMaxRedirects = 10;

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// One transfer: collects the head of each response curl sees and hands the final one over before
// the first body byte (or at the end when there is no body).
struct Transfer {
  CURL* curl = nullptr;
  const HttpClient::HeadHandler* on_head = nullptr;
  const HttpClient::BodyHandler* on_body = nullptr;
  HttpResponseHead head;
  bool head_delivered = false;
  bool stopped = false;  // a handler asked to stop

  bool deliver_head() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    if (!(*on_head)(head)) stopped = true;
    return !stopped;
  }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();  // a new response: a redirect or an interim one came before
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    t->head.headers.push_back(
        {std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!t->deliver_head()) return 0;
  if (length > 0 && !(*t->on_body)(std::string_view(data, length))) {
    t->stopped = true;
    return 0;
  }
  return length;
}

// A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

const std::string* HttpResponseHead::find_header(std::string_view name) const {
  for (const auto& h : headers)
    if (ascii_equals_ignoring_case(h.name, name)) return &h.value;
  return nullptr;
}

std::string updater_user_agent() {
  return "quellon-office-updater/" + std::string(config::build_version());
}

CurlHttpClient::CurlHttpClient(std::string extra_ca_file, std::stop_token stop, ProxyLookup proxy)
    : extra_ca_file_(std::move(extra_ca_file)), stop_(std::move(stop)), proxy_(std::move(proxy)) {
  init_curl_once();
}

Status<> CurlHttpClient::get(const std::string& url, const std::vector<HttpHeader>& headers,
                             const HeadHandler& on_head, const BodyHandler& on_body) const {
  std::string proxy;
  if (proxy_) {
    auto found = QUELLON_TRY_VALUE(proxy_(url));
    proxy = std::move(found);
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("could not start an HTTP transfer");
  curl_slist* header_list = nullptr;
  for (const auto& h : headers)
    header_list = curl_slist_append(header_list, (h.name + ": " + h.value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(header_list,
                                                                           curl_slist_free_all);

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.on_head = &on_head;
  transfer.on_body = &on_body;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Only web protocols: a manifest must not make us read local files or talk to other services.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A redirect may not drop TLS once the request started with it.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                   ascii_equals_ignoring_case(url.substr(0, 6), "https:") ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extra_ca_file_.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, extra_ca_file_.c_str());
  // The lookup has applied the desktop's exceptions already; "" is a direct connection.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "");
  curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Less than one byte a second over the period: nothing arrives.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body_piece);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // libcurl asks at least once a second, also while the peer sends nothing.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop_);

  const CURLcode rc = curl_easy_perform(c);
  if (transfer.stopped) return Ok{};
  if (rc != CURLE_OK) {
    // The detailed text names the host or the certificate problem; the generic one is a fallback.
    const std::string_view detail = trim(error_text);
    return fail(std::string(detail.empty() ? curl_easy_strerror(rc) : detail));
  }
  transfer.deliver_head();  // a response without a body
  return Ok{};
}

}  // namespace quellon::update
