/*
 * Checks that only the two frontend origins, given as text, may read the clipboard.
 */
#include "config/clipboard_grant.h"

#include <gtest/gtest.h>

namespace quellon::config {
namespace {

TEST(ClipboardGrant, OnlyTheFrontendOriginsReadTheClipboard) {
  const BuildConfig config = make_build_config().value();
  struct Case {
    const char* origin;
    bool granted;
  };
  for (const Case& c : {
           // The default https port may be written out. The ".example" row would pass a mere
           // prefix comparison, and "null" is the text browsers use for an opaque origin; both
           // must be refused.
           Case{"https://office.quellon.com", true},
           Case{"https://office.quellon.com:443", true},
           Case{"http://localhost:3002", true},
           Case{"http://office.quellon.com", false},
           Case{"https://office.quellon.com:8443", false},
           Case{"https://api.quellon.com", false},
           Case{"https://office.quellon.com.example", false},
           Case{"http://localhost:3003", false},
           Case{"http://127.0.0.1:3002", false},
           Case{"", false},
           Case{"null", false},
       })
    EXPECT_EQ(clipboard_read_granted(config, c.origin), c.granted) << c.origin;
}

}  // namespace
}  // namespace quellon::config
