// The page's alert, confirm and prompt: the shell's own modal dialogs, answered with the keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>

#include "harness/desktop.h"
#include "harness/page_server.h"
#include "harness/shell_process.h"

namespace quellon::e2e {
namespace {

constexpr const char* kAlertTitle = "پیام صفحه";
constexpr const char* kQuestionTitle = "پرسش صفحه";
constexpr const char* kLeaveTitle = "ترک این صفحه؟";

class ScriptDialogs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(start_until_shown(shell, server, window)); }

  // Runs `code` in the page, which blocks in a dialog titled `title`; answers it with `keys`
  // (typing `typed` first) and returns what the page's code returned.
  Json answer(const std::string& code, const char* title, const std::string& keys,
              const std::string& typed = "") {
    auto outcome = std::async(std::launch::async, [&] { return server.run(code, 60s); });
    EXPECT_TRUE(wait_until([&] { return count_windows(title) == 1; })) << shell.output();
    EXPECT_EQ(outcome.wait_for(300ms), std::future_status::timeout)
        << "the page must wait for the dialog";
    if (!typed.empty()) type_text(typed);
    press_keys(keys);
    auto result = outcome.get();
    EXPECT_TRUE(wait_until([&] { return count_windows(title) == 0; }));
    if (!result || !result->ok) {
      ADD_FAILURE() << code << ": " << (result ? result->value.dump() : "no outcome");
      return nullptr;
    }
    return result->value;
  }

  // A page that asks before it is left, once the user has pressed a key in it (the engine asks
  // only after the user's gesture).
  void ask_before_leaving() {
    server.eval(
        "window.kept = 'yes'; addEventListener('beforeunload', (e) => {"
        " e.preventDefault(); e.returnValue = ''; });");
    press_keys(window, "x");
  }

  // Leaves the page as its own script would, once the driver has had its answer.
  void navigate() { server.eval("setTimeout(() => { location.href = '/?next'; }, 100);"); }

  // Quits with `quit` and tells whether the page's question came up before the shell ended.
  bool asked_on_quit(const std::function<void()>& quit) {
    quit();
    bool asked = false;
    EXPECT_TRUE(wait_until([&] {
      asked = asked || count_windows(kLeaveTitle) > 0;
      return !shell.running();
    })) << shell.output();
    EXPECT_EQ(shell.wait_exit(20s), 0) << shell.output();
    return asked;
  }

  PageServer server;
  ShellProcess shell;
  std::string window;
};

TEST_F(ScriptDialogs, ConfirmAnswersABooleanAlertWaitsAndPromptGivesTheTextOrNull) {
  EXPECT_EQ(answer("return confirm('Delete this folder?');", kQuestionTitle, "Escape"), false);
  EXPECT_EQ(answer("return confirm('Delete this folder?');", kQuestionTitle, "Return"), true);
  EXPECT_EQ(answer("alert('saved'); return 'after the alert';", kAlertTitle, "Return"),
            "after the alert");
  EXPECT_EQ(answer("return prompt('Name?', '');", kQuestionTitle, "Return", "Tehran 42"),
            "Tehran 42");
  EXPECT_EQ(answer("return prompt('Name?', 'kept');", kQuestionTitle, "Escape"), nullptr);

  // The page and the bridge go on.
  EXPECT_EQ(server.eval("return (await QuellonDesktop.invoke('desktop-context')).productName;"),
            "Quellon Office");
  EXPECT_EQ(count_windows(kMainWindowTitle), 1);
}

TEST_F(ScriptDialogs, TheDialogIsTransientForTheMainWindow) {
  if (leg_session() == Session::Wayland) GTEST_SKIP() << "X window properties";
  auto outcome =
      std::async(std::launch::async, [&] { return server.run("alert('x'); return 1;", 60s); });
  ASSERT_TRUE(wait_until([&] { return find_window(kAlertTitle).has_value(); }));
  auto dialog = *find_window(kAlertTitle);
  char main_id[32];  // as xprop writes it: no leading zeros
  std::snprintf(main_id, sizeof main_id, "0x%lx", std::stoul(window, nullptr, 16));
  EXPECT_NE(run_program({"xprop", "-id", dialog, "WM_TRANSIENT_FOR"})
                .find(std::string("window id # ") + main_id),
            std::string::npos);
  press_keys("Escape");
  auto result = outcome.get();
  ASSERT_TRUE(result && result->ok);
}

TEST_F(ScriptDialogs, BeforeUnloadAsksWhenThePageNavigatesAndNeverOnCtrlQ) {
  ask_before_leaving();
  navigate();
  ASSERT_TRUE(wait_until([&] { return count_windows(kLeaveTitle) == 1; })) << shell.output();
  press_keys("Escape");
  EXPECT_TRUE(wait_until([&] { return count_windows(kLeaveTitle) == 0; }));
  EXPECT_EQ(server.eval("return window.kept;"), "yes") << "cancelling keeps the page";
  EXPECT_EQ(server.pages_loaded(), 1);

  navigate();
  ASSERT_TRUE(wait_until([&] { return count_windows(kLeaveTitle) == 1; })) << shell.output();
  press_keys("Return");
  ASSERT_TRUE(server.wait_for_pages(2)) << "accepting leaves the page";

  ask_before_leaving();
  EXPECT_FALSE(asked_on_quit([&] { press_keys(window, "ctrl+q"); }));
}

TEST_F(ScriptDialogs, BeforeUnloadNeverAsksOnTheDesktopsQuitAction) {
  ask_before_leaving();
  EXPECT_FALSE(asked_on_quit([] {
    run_program({"gdbus", "call", "--session", "--dest", "com.quellon.officedesktop",
                 "--object-path", "/com/quellon/officedesktop", "--method",
                 "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}"});
  }));
}

}  // namespace
}  // namespace quellon::e2e
