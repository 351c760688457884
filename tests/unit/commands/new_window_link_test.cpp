/*
 * Checks where a link that asks for a new window goes: a frontend origin opens in a child window,
 * another permitted link goes to the system handler, and the rest goes nowhere. The rows also pin
 * the normalised URL that is passed on.
 */
#include "commands/new_window_link.h"

#include <gtest/gtest.h>

namespace quellon::commands {
namespace {

using Target = NewWindowLink::Target;

TEST(NewWindowLink, ProductFrontendsStayInTheShellOtherAllowedLinksGoOutTheRestNowhere) {
  const config::BuildConfig config = config::make_build_config().value();
  const std::string office = config.origins.production_frontend;
  // An empty url goes with Target::Nothing. The whole origin counts, port included: localhost:3002
  // is a child window, localhost:3003 a link for the system. The host is lower-cased and a missing
  // path becomes a slash.
  struct Case {
    std::string text;
    Target target;
    std::string url;
  } cases[] = {
      {office + "/doc/1?x#y", Target::ChildWindow, office + "/doc/1?x#y"},
      {"http://LOCALHOST:3002/print", Target::ChildWindow, "http://localhost:3002/print"},
      {"https://example.com", Target::SystemHandler, "https://example.com/"},
      {"http://localhost:3003/", Target::SystemHandler, "http://localhost:3003/"},
      {"mailto:a@example.com", Target::SystemHandler, "mailto:a@example.com"},
      {"tel:+98123", Target::SystemHandler, "tel:+98123"},
      // Another host of the product domain is refused by the allowlist, as by the command.
      {"https://" + config.api_host + "/", Target::Nothing, ""},
      {"http://" + config.office_host + "/", Target::Nothing, ""},  // not the frontend's origin
      {"sms:123", Target::Nothing, ""},  // allowed by the command, not a new-window link
      {"file:///etc/passwd", Target::Nothing, ""},
      {"javascript:alert(1)", Target::Nothing, ""},
      {"about:blank", Target::Nothing, ""},
      {"not a url", Target::Nothing, ""},
  };
  for (const auto& c : cases) {
    const NewWindowLink link = new_window_link(c.text, config);
    EXPECT_EQ(link.target, c.target) << c.text;
    EXPECT_EQ(link.url, c.url) << c.text;
  }
}

}  // namespace
}  // namespace quellon::commands
