/*
 * Runs commands through a real router and settings store, with a fake application and a temporary
 * directory behind them. Tasks run at once on the calling thread, so an answer is there when
 * route() returns. The tests pin the exact JSON and error texts, and keep two outcomes apart: a
 * command that was handled but failed, which gets an error answer, and a name the router does not
 * handle, which gets none.
 */
#include "commands/router.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "fake_app.h"

namespace quellon::commands {
namespace {

namespace fs = std::filesystem;

using contract::CommandError;
using fakes::FakeApp;

// Takes the place of a thread starter and runs the task before returning. The empty stop token
// never asks the task to stop.
Status<> run_at_once(std::function<void(std::stop_token)> task) {
  task({});
  return Ok{};
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. The directory is removed and
    // not made again, so each test starts without saved settings.
    dir = fs::temp_directory_path() / ("router-" + std::to_string(::getpid()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Returns nullopt if no answer came before route() returned; `handled`, when given, receives
  // what route() returned.
  std::optional<bridge::Answer> call(const std::string& command, Json args = Json::object(),
                                     bool* handled = nullptr) {
    bridge::InvokeRequest request;
    request.command = command;
    request.args = std::move(args);
    std::optional<bridge::Answer> answer;
    bridge::Responder respond = [&](bridge::Answer a) { answer = std::move(a); };
    bool was_handled = router.route(request, respond);
    if (handled) *handled = was_handled;
    return answer;
  }

  config::BuildConfig config = config::make_build_config().value();
  fs::path dir;
  // The lambda looks at dir when it is called, because SetUp() fills it after the store has been
  // constructed.
  background::SettingsStore settings{[this]() -> Result<fs::path> { return dir; }};
  FakeApp app;
  // Built with no handlers, so commands that depend on one are unwired here. Declared last because
  // it is given the members above.
  Router router{config, settings, app, {}, run_at_once};
};

TEST_F(RouterTest, DesktopContextIsCompactWithItsKeysInOrder) {
  auto answer = call("desktop-context");
  ASSERT_TRUE(answer && answer->ok);
  // Comparing the dumped text also checks the key order and the absence of spaces.
  EXPECT_EQ(answer->body.dump(),
            R"({"productName":"Quellon Office","version":"0.1.5","environment":"production",)"
            R"("updateChannel":"stable","signingAvailable":false})");
}

TEST_F(RouterTest, BackgroundSettingsRoundTripAndArgumentErrors) {
  // Nothing has been saved yet, so this is the default.
  EXPECT_EQ(call("get-background-settings")->body, Json({{"enabled", true}}));
  // The unknown key `extra` is ignored, not refused.
  EXPECT_EQ(call("set-background-enabled", {{"enabled", false}, {"extra", 1}})->body,
            Json({{"enabled", false}}));
  EXPECT_EQ(call("get-background-settings")->body, Json({{"enabled", false}}));

  // The string "true" is not converted to a boolean.
  auto wrong_type = call("set-background-enabled", {{"enabled", "true"}});
  EXPECT_FALSE(wrong_type->ok);
  EXPECT_EQ(wrong_type->body,
            "invalid args `enabled` for command `\"set-background-enabled\"`: invalid type: "
            "string \"true\", expected a boolean");
  auto missing = call("set-background-enabled");
  EXPECT_EQ(missing->body,
            "invalid args `enabled` for command `\"set-background-enabled\"`: command "
            "\"set-background-enabled\" missing required key enabled");
  // Neither refused call changed the saved value.
  EXPECT_EQ(call("get-background-settings")->body, Json({{"enabled", false}}));
}

TEST_F(RouterTest, FailedWriteAnswersSettingsSave) {
  // A plain file at the path of the settings directory makes the save fail.
  fs::create_directories(dir.parent_path());
  { std::ofstream(dir) << "a file where the directory belongs"; }
  auto answer = call("set-background-enabled", {{"enabled", false}});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  // Just the start is compared, since the reason for the failure follows it.
  EXPECT_EQ(answer->body.get<std::string>().rfind("ذخیره تنظیمات ممکن نشد: ", 0), 0u);
  // The failed save leaves the default in force, not the requested false.
  EXPECT_EQ(call("get-background-settings")->body, Json({{"enabled", true}}));
}

TEST_F(RouterTest, QuitAsksTheLoopToExitWithZero) {
  auto answer = call("quit-application");
  ASSERT_TRUE(answer && answer->ok);
  EXPECT_EQ(answer->body, nullptr);
  EXPECT_EQ(app.log, std::vector<std::string>{"exit 0"});
}

// Names must match exactly: an underscore, a capital or a trailing space is enough to miss. The
// last two names are refused for want of a handler.
TEST_F(RouterTest, NamesOutsideTheTableOrUnwiredAreNotHandled) {
  for (std::string name : {"desktop_context", "Desktop-Context", "desktop-context ", "nope",
                           "open-external-url", "check-for-update"}) {
    // Starts as true so that the false expected below must come from route().
    bool handled = true;
    EXPECT_FALSE(call(name, Json::object(), &handled).has_value()) << name;
    EXPECT_FALSE(handled) << name;
  }
}

TEST_F(RouterTest, InstallUpdateHandsOnTheExpectedVersionOrRefusesTheArgument) {
  std::vector<std::string> requested;
  Router::Handlers handlers;
  // An error returned from this handler becomes the body of the failed answer.
  handlers.install_update = [&](const std::string& expected, std::stop_token) {
    requested.push_back(expected);
    return std::optional(CommandError::update_failed("offline"));
  };
  Router installing{config, settings, app, handlers, run_at_once};
  auto install = [&](Json args) {
    bridge::InvokeRequest request;
    request.command = "install-update";
    request.args = std::move(args);
    std::optional<bridge::Answer> answer;
    bridge::Responder respond = [&](bridge::Answer a) { answer = std::move(a); };
    // True for a failed or refused install as well, because the command was still handled and
    // answered.
    EXPECT_TRUE(installing.route(request, respond));
    return answer;
  };

  auto failed = install({{"expectedVersion", "0.1.6"}});
  ASSERT_TRUE(failed && !failed->ok);
  EXPECT_EQ(failed->body, CommandError::update_failed("offline").to_json());
  EXPECT_EQ(requested, std::vector<std::string>{"0.1.6"});

  // Found by fuzzing: the task took a copy of the whole argument value, recursively, and a deeply
  // nested one exhausted the stack.
  Json deep = Json::array();
  // Each turn moves the previous value into a new array, so building 200000 levels does not copy
  // them.
  for (int i = 0; i < 200000; ++i) deep = Json::array({std::move(deep)});
  auto refused = install({{"expectedVersion", std::move(deep)}});
  ASSERT_TRUE(refused && !refused->ok);
  EXPECT_EQ(refused->body,
            "invalid args `expectedVersion` for command `\"install-update\"`: invalid type: "
            "sequence, expected a string");
  // Still the one request from before: the wrong type was refused without calling the handler.
  EXPECT_EQ(requested.size(), 1u);
}

// Before, a thread that could not be created ended the shell; now the caller hears why.
TEST_F(RouterTest, AnUpdateTaskThatCannotStartIsAnsweredAsAFailedUpdate) {
  Router::Handlers handlers;
  bool ran = false;
  handlers.check_for_update = [&](std::stop_token) -> Router::CommandResult {
    ran = true;
    return Json(nullptr);
  };
  Router refusing{config, settings, app, handlers,
                  [](auto) -> Status<> { return fail("the shell is shutting down"); }};
  bridge::InvokeRequest request;
  request.command = "check-for-update";
  std::optional<bridge::Answer> answer;
  bridge::Responder respond = [&](bridge::Answer a) { answer = std::move(a); };
  EXPECT_TRUE(refusing.route(request, respond));
  ASSERT_TRUE(answer && !answer->ok);
  EXPECT_EQ(answer->body, CommandError::update_failed("the shell is shutting down").to_json());
  // The runner refused the task, so the error answer came from the router and not from the
  // handler.
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace quellon::commands
