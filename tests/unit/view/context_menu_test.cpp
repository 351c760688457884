#include "view/context_menu.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

using A = ContextMenuAction;
using L = LinkDestination;

TEST(ContextMenu, LinkItemsFollowWhereTheLinkRuleSendsTheLink) {
  struct Case {
    A action;
    L link;
    bool keep;
    bool opened_by_shell;
  };
  const Case cases[] = {
      // In place only for the app's own page; anything else would replace the app.
      {A::OpenLink, L::App, true, false},
      {A::OpenLink, L::Elsewhere, true, true},
      {A::OpenLink, L::Nowhere, false, false},
      {A::OpenLinkInNewWindow, L::App, true, true},
      {A::OpenLinkInNewWindow, L::Elsewhere, true, true},
      {A::OpenLinkInNewWindow, L::Nowhere, false, false},
      {A::DownloadLink, L::Nowhere, true, false},
      {A::DownloadImage, L::Elsewhere, true, false},
      {A::CopyLinkAddress, L::Nowhere, true, false},
      {A::OpenImageInNewWindow, L::App, false, false},
      {A::OpenFrameInNewWindow, L::Elsewhere, false, false},
      {A::Other, L::App, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << static_cast<int>(c.action) << ", link "
                                    << static_cast<int>(c.link));
    const ContextMenuChoice choice = context_menu_choice(c.action, c.link);
    EXPECT_EQ(choice.keep, c.keep);
    EXPECT_EQ(choice.opened_by_shell, c.opened_by_shell);
    if (choice.keep) {
      EXPECT_TRUE(choice.label) << "a kept item is named in Persian";
    }
  }
  EXPECT_EQ(context_menu_choice(A::OpenLinkInNewWindow, L::Elsewhere).label,
            "باز کردن پیوند در پنجرهٔ تازه");
}

TEST(ContextMenu, NamesTheOtherItemsInPersianAndKeepsSuggestionsAsTheirWord) {
  EXPECT_EQ(context_menu_choice(A::CopyLinkAddress, L::App).label, "رونوشت نشانی پیوند");
  EXPECT_EQ(context_menu_choice(A::Paste, L::Nowhere).label, "چسباندن");

  auto guess = context_menu_choice(A::SpellingGuess, L::Nowhere);
  EXPECT_TRUE(guess.keep);
  EXPECT_EQ(guess.label, std::nullopt) << "a suggestion is its word";
}

}  // namespace
}  // namespace quellon::view
