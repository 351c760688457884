/*
 * Sends the event operations listen, unlisten, emit and emit_to through a real request handler and
 * access policy. call() builds a request as a local caller with the right key and returns the
 * answer, which must arrive before handle() returns. Listening and unlistening change the listener
 * registry, while the emit operations end in a callback that records each delivery. Tests
 * therefore look at the answer and also at the registry or the recorded deliveries.
 */
#include "bridge/event_operations.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "commands/router.h"

namespace quellon::bridge {
namespace {

// The handler is built with this key and call() puts the same one in each request, so refusals
// seen here are not about the key.
constexpr const char* kKey = "k3y-of-this-launch!!";

// The four operations behind the real request handler and access policy, as the page reaches
// them; deliveries are recorded instead of sent to a webview.
class EventOperationsTest : public ::testing::Test {
 protected:
  struct Delivered {
    std::string event;
    Json payload;
    // No value means the event is for every webview; a value names the single target.
    std::optional<std::string> webview;
    bool operator==(const Delivered&) const = default;
  };

  EventOperationsTest() {
    // Registration runs in the constructor body, when handler, listeners and delivered all exist.
    // The callback captures this and so relies on the fixture staying in place.
    register_event_operations(handler, listeners,
                              [this](const std::string& event, const Json& payload,
                                     const std::optional<std::string>& webview) {
                                delivered.push_back({event, payload, webview});
                              });
  }

  Answer call(const std::string& operation, Json args, const std::string& webview = "main") {
    InvokeRequest request;
    request.command = operation;
    request.args = std::move(args);
    request.key = kKey;
    // The window and the webview get the same label, and listeners are later found under it.
    request.window = request.webview = webview;
    request.caller = {true, {}};
    // The optional tells "not answered" from a failure answer. If the callback has not run by the
    // time handle() returns, the test fails and a stand-by failure is returned instead of reading
    // an empty optional.
    std::optional<Answer> answer;
    handler.handle(request, [&](Answer a) { answer = std::move(a); });
    EXPECT_TRUE(answer.has_value()) << operation;
    return answer.value_or(Answer::failure("no answer"));
  }

  // Members are built in the order of declaration, so policy must stay above handler, whose
  // initializer uses it.
  config::AccessPolicy policy = config::AccessPolicy::make(config::make_build_config().value(),
                                                           commands::Router::command_names());
  // The command callback takes nothing, so a successful answer has to come from one of the
  // registered operations.
  RequestHandler handler{kKey, policy, [](const InvokeRequest&, Responder&) { return false; }};
  EventRegistry listeners;
  std::vector<Delivered> delivered;
};

TEST_F(EventOperationsTest, ListenThenUnlistenKeepsTheCallingWebviewsListeners) {
  // The u suffix makes Json hold an unsigned number; a plain int literal would be stored as
  // signed.
  Answer listened = call("event.listen", {{"event", "tray-check-update"}, {"handler", 41u}});
  ASSERT_TRUE(listened.ok);
  ASSERT_TRUE(listened.body.is_number_unsigned());
  auto found = listeners.deliveries("tray-check-update");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].webview, "main");
  ASSERT_EQ(found[0].listeners.size(), 1u);
  EXPECT_EQ(found[0].listeners[0].handler_id, 41u);
  // Two ids are in play: 41 is the page's own handler id, while the answer's body is the listener
  // id given by the registry. Unlistening needs the second one.
  EXPECT_EQ(found[0].listeners[0].id, listened.body.get<uint32_t>());

  Answer unlistened =
      call("event.unlisten", {{"event", "tray-check-update"}, {"eventId", listened.body}});
  EXPECT_TRUE(unlistened.ok);
  EXPECT_EQ(unlistened.body, nullptr);
  // Once its last listener is gone, a webview has no entry at all, not an entry with an empty
  // list.
  EXPECT_TRUE(listeners.deliveries("tray-check-update").empty());
}

TEST_F(EventOperationsTest, EmitGoesToEveryWebviewAndEmitToOnlyToItsTarget) {
  EXPECT_TRUE(call("event.emit", {{"event", "a"}, {"payload", {{"n", 1}}}}).ok);
  EXPECT_TRUE(call("event.emit", {{"event", "no-payload"}}).ok);
  EXPECT_TRUE(call("event.emit_to", {{"event", "b"}, {"target", "main"}, {"payload", 2}}).ok);
  EXPECT_TRUE(call("event.emit_to", {{"event", "c"}, {"target", {{"label", "other"}}}}).ok);
  // Deliveries are compared in call order. An omitted payload arrives as null, and a target may be
  // a plain label or an object with a label member, so both "main" and {"label": "other"} end up
  // as a webview name.
  EXPECT_EQ(delivered, (std::vector<Delivered>{{"a", {{"n", 1}}, std::nullopt},
                                               {"no-payload", nullptr, std::nullopt},
                                               {"b", 2, "main"},
                                               {"c", nullptr, "other"}}));
}

TEST_F(EventOperationsTest, MalformedArgumentsAreRefusedAndChangeNothing) {
  struct Case {
    const char* operation;
    Json args;
    const char* refusal;
  };
  const char* listen = "event.listen needs an event name and a handler";
  const char* unlisten = "event.unlisten needs an event name and a listener id";
  const char* emit = "event.emit needs an event name";
  const char* emit_to = "event.emit_to needs a target and an event name";
  // The cases cover missing members, an empty event name or target, wrong types, a negative
  // handler, a fractional listener id and arguments that are not an object. Each operation has one
  // refusal text for all of its cases.
  const std::vector<Case> cases = {
      {"event.listen", {{"handler", 1}}, listen},
      {"event.listen", {{"event", ""}, {"handler", 1}}, listen},
      {"event.listen", {{"event", 5}, {"handler", 1}}, listen},
      {"event.listen", {{"event", "a"}}, listen},
      {"event.listen", {{"event", "a"}, {"handler", -1}}, listen},
      {"event.listen", {{"event", "a"}, {"handler", "1"}}, listen},
      {"event.listen", Json::array({"a", 1}), listen},
      {"event.unlisten", {{"event", "a"}}, unlisten},
      {"event.unlisten", {{"event", "a"}, {"eventId", 1.5}}, unlisten},
      {"event.emit", {{"payload", 1}}, emit},
      {"event.emit", "a", emit},
      {"event.emit_to", {{"event", "a"}}, emit_to},
      {"event.emit_to", {{"event", "a"}, {"target", ""}}, emit_to},
      {"event.emit_to", {{"event", "a"}, {"target", {{"name", "main"}}}}, emit_to},
      {"event.emit_to", {{"target", "main"}}, emit_to},
  };
  for (const auto& c : cases) {
    Answer answer = call(c.operation, c.args);
    EXPECT_FALSE(answer.ok) << c.operation << " " << c.args.dump();
    EXPECT_EQ(answer.body, c.refusal) << c.operation << " " << c.args.dump();
  }
  EXPECT_TRUE(delivered.empty());
  // Every listen case with a usable event name uses "a", so an empty result here shows that none
  // was registered before being refused.
  EXPECT_TRUE(listeners.deliveries("a").empty());
}

}  // namespace
}  // namespace quellon::bridge
