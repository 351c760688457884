/*
 * Drives a request handler through each stage that can stop or answer a call: the key, the
 * transport's own refusal, the access policy, registered operations and, last, the command
 * callback. The fixture records what reached the operation and the callback and what was logged,
 * so a test can tell where a call stopped as well as what it was answered. A wrong key yields no
 * answer at all, while the later stages reply with an error text.
 */
#include "bridge/request_handler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "commands/router.h"

#include "common/log.h"

namespace quellon::bridge {
namespace {

class RequestHandlerTest : public ::testing::Test {
 protected:
  // The lambdas capture this fixture and write to vectors declared after the handler. That works
  // because nothing calls them before construction has ended.
  RequestHandlerTest()
      : policy(config::AccessPolicy::make(config::make_build_config().value(),
                                          commands::Router::command_names())),
        handler("k3y-of-this-launch!!", policy,
                [this](const InvokeRequest& request, Responder& respond) {
                  // Recorded before the name is compared, so an empty commands_seen proves that
                  // the callback was not reached.
                  commands_seen.push_back(request.command);
                  // Returning false without answering leaves the reply to the handler, which then
                  // says that the command was not found.
                  if (request.command != "desktop-context") return false;
                  respond(Answer::success("context"));
                  return true;
                }) {
    log::set_writer({.debug_wanted = [this](std::string_view) { return debug_wanted; },
                     .write =
                         [this](log::Level level, std::string_view domain, std::string_view line) {
                           // Before `::` the name log means the namespace; alone it is the member
                           // vector, which takes the lines of each level but Debug.
                           EXPECT_EQ(domain, "quellon-bridge");
                           (level == log::Level::Debug ? debug_lines : log).emplace_back(line);
                         }});
    handler.register_operation("event.listen", [this](const InvokeRequest&, Responder respond) {
      operations_seen.push_back("event.listen");
      respond(Answer::success(7));
    });
  }

  // Returns nullopt when the handler gave no answer before handle() returned. The defaults are the
  // right key and a local origin that the policy accepts, so a test changes just the part it is
  // about.
  std::optional<Answer> send(std::string command, std::string key = "k3y-of-this-launch!!",
                             std::string origin = "http://localhost:3002") {
    InvokeRequest request;
    request.command = std::move(command);
    request.key = std::move(key);
    request.window = request.webview = "main";
    request.caller = {false, config::parse_origin_text(origin).value()};
    std::optional<Answer> answer;
    handler.handle(request, [&](Answer a) { answer = std::move(a); });
    return answer;
  }

  // The writer is shared by the whole process and captures this object, so it must be replaced
  // before the members are gone.
  ~RequestHandlerTest() override { log::set_writer({}); }

  // Must stay declared before handler, which is constructed from it: members are built in order of
  // declaration.
  config::AccessPolicy policy;
  RequestHandler handler;
  bool debug_wanted = false;
  std::vector<std::string> commands_seen, operations_seen, log, debug_lines;
};

TEST_F(RequestHandlerTest, WrongOrMissingKeyGetsNoAnswerAndRunsNothing) {
  // An unrelated key, an empty one, and the right key without its last character, so a matching
  // prefix is not enough.
  for (std::string key : {"an-earlier-launch-key", "", "k3y-of-this-launch!"}) {
    EXPECT_FALSE(send("desktop-context", key).has_value());
  }
  EXPECT_TRUE(commands_seen.empty());
  ASSERT_EQ(log.size(), 3u);
  for (const auto& line : log) {
    // The text without its exclamation marks is found in both the expected key and the shortened
    // one.
    EXPECT_EQ(line.find("k3y-of-this-launch"), std::string::npos) << "the log names a key";
    EXPECT_EQ(line.find("earlier"), std::string::npos) << "the log names a key";
  }
}

TEST_F(RequestHandlerTest, DebugLinesNameEachAnsweredCallAndItsOutcomeOnlyWhenWanted) {
  (void)send("desktop-context");
  EXPECT_TRUE(debug_lines.empty());

  debug_wanted = true;
  (void)send("desktop-context");
  (void)send("event.listen");
  (void)send("desktop-context", "k3y-of-this-launch!!", "https://api.quellon.com");
  (void)send("get-background-settings");  // allowed, handled by nobody here
  (void)send("x\n" + std::string(100, 'y'), "k3y-of-this-launch!!");
  (void)send("desktop-context", "a wrong key");
  // Six calls leave five lines, since the one with the wrong key gets no answer. In the fifth name
  // the line break becomes `?` and the text is cut after 64 characters: x, ? and 62 y.
  EXPECT_EQ(debug_lines, (std::vector<std::string>{
                             "desktop-context: resolved",
                             "event.listen: resolved",
                             "desktop-context: rejected",
                             "get-background-settings: rejected",
                             "x?" + std::string(62, 'y') + "...: rejected",
                         }));
  EXPECT_EQ(log.size(), 1u);  // the wrong key's warning
}

TEST_F(RequestHandlerTest, AccessCheckComesBeforeAnyHandler) {
  auto refused = send("desktop-context", "k3y-of-this-launch!!", "https://api.quellon.com");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->ok);
  EXPECT_EQ(refused->body, "Command desktop-context not allowed by ACL");
  // Here the origin is the accepted one, so it is the name itself that the policy refuses.
  auto platform_op = send("window.set_title");
  ASSERT_TRUE(platform_op);
  EXPECT_EQ(platform_op->body, "Command window.set_title not allowed by ACL");
  EXPECT_TRUE(commands_seen.empty());
}

TEST_F(RequestHandlerTest, OperationsThenCommandsThenNotFound) {
  auto listened = send("event.listen");
  ASSERT_TRUE(listened && listened->ok);
  EXPECT_EQ(listened->body, 7);
  // A registered operation answers on its own; the command callback is not asked.
  EXPECT_TRUE(commands_seen.empty());

  auto context = send("desktop-context");
  ASSERT_TRUE(context && context->ok);
  EXPECT_EQ(context->body, "context");

  // Allowed by the policy but handled by nobody: the router and the table disagree.
  auto missing = send("quit-application");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok);
  EXPECT_EQ(missing->body, "Command quit-application not found");
}

// A request its transport could not read is refused only once the key is known to be right: a
// caller without the key learns nothing, not even that the request was malformed.
TEST_F(RequestHandlerTest, KeyComesBeforeTheTransportsOwnRefusal) {
  // Built by hand because send() does not set malformed.
  InvokeRequest request;
  request.command = "desktop-context";
  request.malformed = "the request body is not valid JSON";
  request.key = "an-earlier-launch-key";
  std::optional<Answer> answer;
  // handle() returns false when the key is wrong and true once the request has been answered, even
  // with a refusal.
  EXPECT_FALSE(handler.handle(request, [&](Answer a) { answer = std::move(a); }));
  EXPECT_FALSE(answer.has_value());

  request.key = "k3y-of-this-launch!!";  // and a caller no grant matches
  EXPECT_TRUE(handler.handle(request, [&](Answer a) { answer = std::move(a); }));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // The transport's text comes back instead of an ACL refusal, so malformed is looked at before
  // the access policy.
  EXPECT_EQ(answer->body, "the request body is not valid JSON");
  EXPECT_TRUE(commands_seen.empty());
}

}  // namespace
}  // namespace quellon::bridge
