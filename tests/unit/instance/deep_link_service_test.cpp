/*
 * Checks how DeepLinkService turns each delivered list of URLs into one event and a current list
 * that a page can ask for. The tests that deliver pass a RecordingEmitter to on_open_urls; it
 * reads the service back from inside emit, which exposes the order: the event goes out first and
 * the list is replaced afterwards.
 */
#include "instance/running/deep_link_service.h"

#include <gtest/gtest.h>

namespace quellon::instance {
namespace {

// Records each event together with what the service answered as current at that moment.
class RecordingEmitter : public platform::EventEmitter {
 public:
  struct Emitted {
    std::string event;
    Json payload;
    Json current_during_emit;
  };

  // The emitter holds a reference to the service, so the service has to be declared first and
  // outlive it.
  RecordingEmitter(const DeepLinkService& service, bool fails) : service_(service), fails_(fails) {}

  Status<> emit(std::string_view event, const Json& payload) override {
    // Recorded before the failure return, so a failed emit still counts in `emitted`.
    emitted.push_back({std::string(event), payload, service_.current()});
    if (fails_) return fail("no page listens");
    return Ok{};
  }

  std::vector<Emitted> emitted;

 private:
  const DeepLinkService& service_;
  bool fails_;
};

TEST(DeepLinkService, NothingIsCurrentBeforeTheFirstDelivery) {
  DeepLinkService service;
  EXPECT_TRUE(service.current().is_null());
  auto answer = service.handle_page_operation("deep_link.get_current", Json::object());
  ASSERT_TRUE(answer.ok());
  EXPECT_TRUE(answer->is_null());
  // An unknown operation gives an error, since a null answer would look like "nothing delivered
  // yet".
  auto unknown = service.handle_page_operation("deep_link.clear", Json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "unknown deep link operation \"deep_link.clear\"");
}

TEST(DeepLinkService, OneDeliveryIsOneEventWithTheSerialisedUrlsInOrder) {
  DeepLinkService service;
  RecordingEmitter events(service, false);
  service.on_open_urls({"quellon://doc/7?x=1", "HTTPS://Office.Quellon.com/a b"}, events);

  // Scheme and host are lowercased and the space becomes %20; the first URL passes unchanged.
  const Json expected = Json::array({"quellon://doc/7?x=1", "https://office.quellon.com/a%20b"});
  ASSERT_EQ(events.emitted.size(), 1u);
  EXPECT_EQ(events.emitted[0].event, "deep-link://new-url");
  EXPECT_EQ(events.emitted[0].payload, expected);
  EXPECT_TRUE(events.emitted[0].current_during_emit.is_null());
  EXPECT_EQ(service.current(), expected);
  EXPECT_EQ(*service.handle_page_operation("deep_link.get_current", nullptr), expected);
}

TEST(DeepLinkService, LaterDeliveryReplacesTheListEvenWhenTheEmitFails) {
  DeepLinkService service;
  RecordingEmitter events(service, true);
  service.on_open_urls({"quellon://first", "quellon://second"}, events);
  service.on_open_urls({"quellon://third"}, events);

  ASSERT_EQ(events.emitted.size(), 2u);
  EXPECT_EQ(events.emitted[1].payload, Json::array({"quellon://third"}));
  // The first list became current although its own emit failed, so storing does not depend on the
  // emit's result.
  EXPECT_EQ(events.emitted[1].current_during_emit,
            Json::array({"quellon://first", "quellon://second"}));
  EXPECT_EQ(service.current(), Json::array({"quellon://third"}));
}

TEST(DeepLinkService, EntriesThatAreNotUrlsAreLeftOut) {
  DeepLinkService service;
  RecordingEmitter events(service, false);
  service.on_open_urls({"quellon://kept"}, events);

  // The first entry has no scheme and the last never closes its IPv6 bracket; the one between
  // still makes an event.
  service.on_open_urls({"not a url", "quellon://also-kept", "https://[::1"}, events);
  ASSERT_EQ(events.emitted.size(), 2u);
  EXPECT_EQ(events.emitted[1].payload, Json::array({"quellon://also-kept"}));

  // Nothing usable: no event, and the last good list stays current.
  service.on_open_urls({"", "relative/path"}, events);
  EXPECT_EQ(events.emitted.size(), 2u);
  EXPECT_EQ(service.current(), Json::array({"quellon://also-kept"}));
}

}  // namespace
}  // namespace quellon::instance
