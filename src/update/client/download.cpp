#include "update/client/download.h"

#include <limits>
#include <new>

namespace quellon::update {

Json update_progress_json(const UpdateProgress& progress) {
  Json json = Json::object();
  json["downloaded"] = progress.downloaded;
  json["total"] = progress.total ? Json(*progress.total) : Json(nullptr);
  return json;
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value)
    if (c < 0x20 || c > 0x7E) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned digit = c - '0';
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::string_view status_reason_phrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

namespace {

// Room for the announced length up front: growing a large archive piece by piece copies it and
// briefly needs about twice its size. The length is the server's word, so room that cannot be
// had is not an error; the archive then grows as it arrives.
void reserve_announced(std::string& archive, std::uint64_t total) {
  if (total > archive.max_size()) return;
  try {
    archive.reserve(static_cast<std::size_t>(total));
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

Result<std::string> download_update(const HttpClient& http, const std::string& url,
                                    const ProgressHandler& on_progress) {
  const std::vector<HttpHeader> headers = {
      {"Accept", "application/octet-stream"},
      {"User-Agent", updater_user_agent()},
  };
  int status = 0;
  UpdateProgress progress;
  std::string archive;
  QUELLON_TRY(http.get(
      url, headers,
      [&](const HttpResponseHead& head) {
        status = head.status;
        if (const std::string* length = head.find_header("Content-Length"))
          progress.total = parse_content_length(*length);
        if (status < 200 || status > 299) return false;
        if (progress.total) reserve_announced(archive, *progress.total);
        return true;
      },
      [&](std::string_view piece) {
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - progress.downloaded;
        progress.downloaded += piece.size() < room ? piece.size() : room;
        on_progress(progress);
        archive.append(piece);
        return true;
      }));
  if (status < 200 || status > 299)
    return fail("`Download request failed with status: " + std::to_string(status) + " " +
                std::string(status_reason_phrase(status)) + "`");
  return archive;
}

}  // namespace quellon::update
