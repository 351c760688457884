#include "instance/services/app_services.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace quellon::instance {
namespace {

using fakes::FakeApp;

// The page cannot ask for the current list (the access policy refuses it), so the service's own
// operation is checked here against what the deliveries made of it.
TEST(DeepLinkAppService, DeliveriesBecomeEventsAndTheLatestListWithoutRevealingTheWindow) {
  FakeApp app;
  OpenUrlsHandler deliver;
  platform::Service service =
      make_deep_link_service(app, [&](OpenUrlsHandler handler) { deliver = std::move(handler); });
  ASSERT_EQ(service.operations.size(), 1u);
  ASSERT_EQ(service.operations.count("deep_link.get_current"), 1u);

  auto query = [&] {
    std::optional<bridge::Answer> answer;
    bridge::InvokeRequest request;
    request.command = "deep_link.get_current";
    service.operations.at("deep_link.get_current")(request, [&](bridge::Answer a) { answer = a; });
    EXPECT_TRUE(answer && answer->ok);
    return answer ? answer->body : Json();
  };

  ASSERT_TRUE(service.setup().ok());
  ASSERT_TRUE(deliver);
  EXPECT_TRUE(query().is_null());

  deliver({"quellon://doc/1", "quellon://doc/2"});
  deliver({"quellon://third"});

  EXPECT_EQ(app.log, (std::vector<std::string>{
                         R"(emit deep-link://new-url ["quellon://doc/1","quellon://doc/2"])",
                         R"(emit deep-link://new-url ["quellon://third"])",
                     }))
      << "events only: the window is not revealed";
  EXPECT_EQ(query(), Json::array({"quellon://third"}));
}

}  // namespace
}  // namespace quellon::instance
