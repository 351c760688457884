#include "view/context_menu.h"

#include <gtest/gtest.h>

namespace quellon::view {
namespace {

TEST(ContextMenu, DropsWhatWouldReplaceTheAppAndNamesTheRestInPersian) {
  for (auto dropped : {ContextMenuAction::OpenLink, ContextMenuAction::OpenLinkInNewWindow,
                       ContextMenuAction::DownloadLink, ContextMenuAction::OpenImageInNewWindow,
                       ContextMenuAction::OpenFrameInNewWindow, ContextMenuAction::Other})
    EXPECT_FALSE(context_menu_choice(dropped).keep) << static_cast<int>(dropped);

  auto copy_link = context_menu_choice(ContextMenuAction::CopyLinkAddress);
  EXPECT_TRUE(copy_link.keep);
  EXPECT_EQ(copy_link.label, "رونوشت نشانی پیوند");
  EXPECT_EQ(context_menu_choice(ContextMenuAction::Paste).label, "چسباندن");

  auto guess = context_menu_choice(ContextMenuAction::SpellingGuess);
  EXPECT_TRUE(guess.keep);
  EXPECT_EQ(guess.label, std::nullopt) << "a suggestion is its word";
}

}  // namespace
}  // namespace quellon::view
