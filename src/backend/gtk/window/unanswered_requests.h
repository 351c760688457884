#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "backend/gtk/glib/glib_ptr.h"

namespace quellon::backend {

// Scheme requests that did not carry this launch's key. They get no answer, but the shell does
// not keep them for ever: a page that sends them without end would grow its memory without bound.
class UnansweredRequests {
 public:
  // Past this many, the oldest one is ended as a failed load, which tells its sender nothing.
  static constexpr size_t kLimit = 32;

  void hold(std::string webview, WebKitURISchemeRequest* request);
  // The webview's page was replaced; the engine has stopped its requests.
  void release(std::string_view webview);

 private:
  struct Held {
    std::string webview;
    GObjectPtr<WebKitURISchemeRequest> request;
  };
  std::deque<Held> held_;
};

}  // namespace quellon::backend
