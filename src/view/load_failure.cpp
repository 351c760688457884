/*
 * Turns a failed load into the page the shell shows in its place. failure_cause narrows the
 * engine's error with the network state and the host, failure_page_text words that cause in
 * Persian, and render_failure_page puts the words into the embedded HTML template. Text stays
 * plain until render_failure_page, which escapes each value as it goes in, so the earlier steps
 * must not escape. load_retry_delay stands apart and only computes the wait before a new try.
 */
#include "view/load_failure.h"

#include <algorithm>

namespace quellon::embedded {
extern const std::string_view load_failure_html;
}  // namespace quellon::embedded

namespace quellon::view {
namespace {

constexpr std::chrono::milliseconds kFirstRetry{2000};
constexpr std::chrono::milliseconds kLongestRetry{30000};

bool is_loopback(std::string_view host) {
  // An IPv6 host may come in brackets: "[::1]" becomes "::1". Having both brackets means at least
  // two characters, so size() - 2 cannot wrap.
  if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
  return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") ||
         host == "::1";
}

// Kept apart from the Persian around it, so a host reads left to right.
std::string isolated(std::string_view host) {
  return "\u2068" + std::string(host) + "\u2069";
}

// Covers both quote characters too, so the result also fits inside a quoted attribute value.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The search resumes after the inserted value, so a value that contains its own placeholder cannot
// loop forever.
void replace_all(std::string& text, std::string_view placeholder, const std::string& value) {
  for (auto at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::optional<FailureCause> failure_cause(LoadError error, bool network_available,
                                          std::string_view host) {
  // A server on this machine needs no network, so its failures keep their own cause: while
  // offline, ConnectionFailed gives ServerUnreachable for localhost and NoNetwork for another
  // host.
  const bool offline = !network_available && !is_loopback(host);
  switch (error) {
    case LoadError::Cancelled:
      return std::nullopt;
    case LoadError::Certificate:
      return FailureCause::Certificate;
    case LoadError::NameNotFound:
      return offline ? FailureCause::NoNetwork : FailureCause::NameNotFound;
    case LoadError::ConnectionFailed:
      return offline ? FailureCause::NoNetwork : FailureCause::ServerUnreachable;
    case LoadError::Other:
      return FailureCause::Other;
  }
  return FailureCause::Other;
}

std::chrono::milliseconds load_retry_delay(int attempt) {
  auto delay = kFirstRetry;
  // Attempts 0 to 3 give 2, 4, 8 and 16 s; attempt 4 reaches 32 s and is cut to 30. The loop ends
  // once the limit is passed, so a large attempt cannot overflow the delay.
  for (int i = 0; i < attempt && delay < kLongestRetry; ++i) delay *= 2;
  return std::min(delay, kLongestRetry);
}

FailurePageText failure_page_text(FailureCause cause, std::string_view host) {
  const std::string named = isolated(host);
  switch (cause) {
    case FailureCause::NoNetwork:
      return {"به اینترنت وصل نیستید",
              "این رایانه اکنون به هیچ شبکه\u200cای وصل نیست. کابل شبکه یا اتصال Wi-Fi را "
              "بررسی کنید."};
    case FailureCause::ServerUnreachable:
      return {"سرور در دسترس نیست",
              "سرور " + named +
                  " پاسخ نمی\u200cدهد. ممکن است موقتاً خاموش باشد یا شبکه\u200cی شما به آن راه "
                  "نداشته باشد."};
    case FailureCause::NameNotFound:
      return {"سرور پیدا نشد", "نشانی " + named +
                                   " پیدا نشد. ممکن است اتصال شبکه قطع باشد یا نشانی\u200cیابی "
                                   "(DNS) شبکه\u200cی شما درست کار نکند."};
    case FailureCause::Certificate:
      return {"اتصال امن نیست",
              "گواهی امنیتی سرور " + named +
                  " معتبر نیست، پس صفحه باز نشد تا اطلاعات شما در امان بماند. اگر این پیام "
                  "ادامه داشت، با مدیر شبکه یا پشتیبانی تماس بگیرید."};
    case FailureCause::PageStopped:
      return {"صفحه ناگهان بسته شد",
              "بخش نمایش صفحه از کار افتاد. صفحه چند لحظه\u200cی دیگر دوباره باز می\u200cشود."};
    case FailureCause::Other:
      break;
  }
  return {"صفحه باز نشد", "هنگام باز کردن صفحه از " + named + " مشکلی پیش آمد."};
}

std::string render_failure_page(FailureCause cause, std::string_view host,
                                std::string_view retry_url) {
  const FailurePageText text = failure_page_text(cause, host);
  std::string page(embedded::load_failure_html);
  replace_all(page, "{{title}}", escape_html(text.title));
  replace_all(page, "{{detail}}", escape_html(text.detail));
  replace_all(page, "{{hint}}", escape_html("برنامه خودبه\u200cخود دوباره تلاش می\u200cکند."));
  replace_all(page, "{{retry_label}}", escape_html("تلاش دوباره"));
  // Filled in last, so no later pass searches the address for placeholders.
  replace_all(page, "{{retry_url}}", escape_html(retry_url));
  return page;
}

}  // namespace quellon::view
