/*
 * Checks the two steps around a page's script dialog: script_dialog_text turns the kind, the
 * page's message and its host into the strings to show, and script_dialog_answer turns the user's
 * choice into what the page gets back. The tests share no state; each calls one function and
 * compares fields of the result. The expected strings include Persian wording, so a change of
 * wording has to be made here too.
 */
#include "view/script_dialog.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

TEST(ScriptDialogText, EachKindHasItsButtonsAndOnlyPromptAnEntry) {
  struct Case {
    ScriptDialogKind kind;
    bool cancel;
    bool entry;
  };
  for (const Case& c :
       {Case{ScriptDialogKind::Alert, false, false}, Case{ScriptDialogKind::Confirm, true, false},
        Case{ScriptDialogKind::Prompt, true, true},
        Case{ScriptDialogKind::BeforeUnload, true, false}}) {
    auto text = script_dialog_text(c.kind, "hello", "localhost:3002");
    EXPECT_EQ(text.cancel.has_value(), c.cancel) << static_cast<int>(c.kind);
    EXPECT_EQ(text.entry, c.entry) << static_cast<int>(c.kind);
    EXPECT_FALSE(text.title.empty());
    EXPECT_FALSE(text.accept.empty());
  }
}

TEST(ScriptDialogText, ShowsThePagesMessageExceptBeforeLeaving) {
  EXPECT_EQ(script_dialog_text(ScriptDialogKind::Confirm, "Delete?", "a.example").message,
            "Delete?");
  EXPECT_EQ(
      script_dialog_text(ScriptDialogKind::BeforeUnload, "Are you sure?", "a.example").message,
      "تغییراتی که ذخیره نشده‌اند ممکن است از دست بروند.");
}

TEST(ScriptDialogText, NamesTheHostTheMessageComesFrom) {
  // U+2066 and U+2069 isolate the left-to-right host within the right-to-left sentence; without
  // them the host and its port could be displayed in the wrong order.
  EXPECT_EQ(script_dialog_text(ScriptDialogKind::Alert, "", "localhost:3002").origin_line,
            "از طرف \u2066localhost:3002\u2069");
  EXPECT_EQ(script_dialog_text(ScriptDialogKind::Alert, "", "").origin_line, "از طرف این صفحه");
}

TEST(ScriptDialogText, CutsALongMessageOnACharacterAndRepairsBadBytes) {
  std::string persian;
  for (std::size_t i = 0; i < kMaxMessageCharacters + 5; ++i) persian += "ب";
  auto cut = script_dialog_text(ScriptDialogKind::Alert, persian, "").message;
  // Each "ب" takes two bytes in UTF-8, so the limit in characters is twice as many bytes. The
  // ellipsis comes on top of the limit.
  EXPECT_EQ(cut, persian.substr(0, kMaxMessageCharacters * 2) + "…");

  // A message of exactly the limit stays whole and gets no ellipsis.
  std::string exact(kMaxMessageCharacters, 'a');
  EXPECT_EQ(script_dialog_text(ScriptDialogKind::Alert, exact, "").message, exact);
  EXPECT_EQ(script_dialog_text(ScriptDialogKind::Alert, "a\xff", "").message, "a\uFFFD");
}

TEST(ScriptDialogAnswer, ConfirmIsABooleanAndACancelledPromptIsNull) {
  struct Case {
    ScriptDialogKind kind;
    bool accepted;
    std::optional<bool> confirmed;
    std::optional<std::string> text;
  };
  for (const Case& c : {
           Case{ScriptDialogKind::Alert, true, std::nullopt, std::nullopt},
           Case{ScriptDialogKind::Confirm, true, true, std::nullopt},
           Case{ScriptDialogKind::Confirm, false, false, std::nullopt},
           Case{ScriptDialogKind::BeforeUnload, false, false, std::nullopt},
           Case{ScriptDialogKind::Prompt, true, std::nullopt, "typed"},
           Case{ScriptDialogKind::Prompt, false, std::nullopt, std::nullopt},
       }) {
    // The typed text is passed for every kind, so the table also shows that it comes back only
    // from an accepted Prompt.
    auto answer = script_dialog_answer(c.kind, c.accepted, "typed");
    EXPECT_EQ(answer.confirmed, c.confirmed) << static_cast<int>(c.kind) << c.accepted;
    EXPECT_EQ(answer.text, c.text) << static_cast<int>(c.kind) << c.accepted;
  }
}

}  // namespace
}  // namespace quellon::view
