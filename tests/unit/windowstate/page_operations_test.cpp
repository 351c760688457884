/*
 * Checks handle_page_operation called directly: it takes an operation name, JSON arguments and a
 * lookup from label to window, and returns either the JSON answer or an error text. The first test
 * runs filename, restore and save on one service, in that order, because the save writes what the
 * restore put into the cache. The second sends arguments that must be refused and compares the
 * whole error text.
 */
#include <gtest/gtest.h>

#include <memory>

#include "fake_window.h"
#include "state_dir.h"
#include "windowstate/window_state_service.h"

namespace quellon::windowstate {
namespace {

using fakes::FakeWindow;

TEST(WindowStatePageOperations, SaveRestoreAndFilename) {
  testing::StateDir dir;
  WindowStateService service{dir.resolver()};
  auto window = std::make_shared<FakeWindow>("main");
  WindowLookup lookup = [&](const std::string& label) -> std::shared_ptr<platform::Window> {
    return label == "main" ? window : nullptr;
  };

  // The filename operation accepts null arguments, as it needs none.
  auto name = service.handle_page_operation("window_state.filename", nullptr, lookup);
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(*name, ".window-state.json");

  // Nothing saved yet: restore captures the window and shows it.
  auto restored = service.handle_page_operation("window_state.restore_state",
                                                {{"label", "main"}, {"flags", 63}}, lookup);
  ASSERT_TRUE(restored.ok()) << restored.error();
  // Success without a value is a JSON null held in the Result, not a missing answer.
  EXPECT_EQ(*restored, nullptr);
  EXPECT_EQ(window->changes(), (std::vector<std::string>{"show", "focus"}));

  auto saved =
      service.handle_page_operation("window_state.save_window_state", {{"flags", 63}}, lookup);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, nullptr);
  // The space and brace after the key show the indented layout of the file, and the key shows that
  // the restored window was saved.
  EXPECT_NE(dir.read().find("\"main\": {"), std::string::npos);
}

TEST(WindowStatePageOperations, BadArgumentsAreRefusedWithTheirReason) {
  testing::StateDir dir;
  WindowStateService service{dir.resolver()};
  // This lookup finds no window, so even well-formed restore arguments end in an error, the one
  // about the label.
  WindowLookup lookup = [](const std::string&) { return nullptr; };
  struct Case {
    const char* operation;
    Json args;
    const char* error;
  };
  // The flags cases fail in different ways: the key is absent, "63" is a string, -1 does not fit a
  // u32, and 64 fits but lies one above the highest value, 63. The argument errors name the
  // command without its "window_state." prefix, while the unknown operation is quoted in full.
  const Case cases[] = {
      {"window_state.save_window_state", Json::object(),
       "invalid args `flags` for command `\"save_window_state\"`: command \"save_window_state\" "
       "missing required key flags"},
      {"window_state.save_window_state",
       {{"flags", "63"}},
       "invalid args `flags` for command `\"save_window_state\"`: invalid type: string \"63\", "
       "expected u32"},
      {"window_state.save_window_state",
       {{"flags", -1}},
       "invalid args `flags` for command `\"save_window_state\"`: invalid value: integer `-1`, "
       "expected u32"},
      {"window_state.save_window_state",
       {{"flags", 64}},
       "invalid args `flags` for command `\"save_window_state\"`: invalid value: integer `64`, "
       "expected window state flags (0 to 63)"},
      {"window_state.restore_state",
       {{"flags", 63}},
       "invalid args `label` for command `\"restore_state\"`: command \"restore_state\" missing "
       "required key label"},
      {"window_state.restore_state",
       {{"label", "main"}, {"flags", 63}},
       "no window with the label \"main\""},
      {"window_state.forget", Json::object(),
       "unknown window state operation \"window_state.forget\""},
  };
  for (const auto& c : cases) {
    auto answer = service.handle_page_operation(c.operation, c.args, lookup);
    ASSERT_FALSE(answer.ok()) << c.operation << " " << c.args.dump();
    EXPECT_EQ(answer.error(), c.error);
  }
  // A refused operation must not write, so the state file has not even been created.
  EXPECT_FALSE(std::filesystem::exists(dir.file()));
}

}  // namespace
}  // namespace quellon::windowstate
