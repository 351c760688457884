/*
 * Holds a reference on each request in arrival order, and ends the oldest one when the queue is
 * full.
 */
#include "backend/gtk/window/unanswered_requests.h"

#include <algorithm>

namespace quellon::backend {

void UnansweredRequests::hold(std::string webview, WebKitURISchemeRequest* request) {
  // Checked before adding, so the queue stays within its limit: the 33rd request ends the first.
  if (held_.size() == kLimit) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "dropped"));
    webkit_uri_scheme_request_finish_error(held_.front().request.get(), error.get());
    held_.pop_front();
  }
  held_.push_back({std::move(webview), add_ref(request)});
}

void UnansweredRequests::release(std::string_view webview) {
  // Only drops the references; no answer is sent.
  std::erase_if(held_, [&](const Held& held) { return held.webview == webview; });
}

}  // namespace quellon::backend
