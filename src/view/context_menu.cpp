#include "view/context_menu.h"

namespace quellon::view {
namespace {

ContextMenuChoice labelled(const char* label) {
  return {true, label};
}

}  // namespace

ContextMenuChoice context_menu_choice(ContextMenuAction action) {
  switch (action) {
    // Opening a link here would replace the app; new windows and downloads belong to the link
    // rule of the new-window handling, which the menu does not offer yet.
    case ContextMenuAction::OpenLink:
    case ContextMenuAction::OpenLinkInNewWindow:
    case ContextMenuAction::DownloadLink:
    case ContextMenuAction::OpenImageInNewWindow:
    case ContextMenuAction::DownloadImage:
    case ContextMenuAction::OpenFrameInNewWindow:
    case ContextMenuAction::Other:
      return {};
    case ContextMenuAction::CopyLinkAddress:
      return labelled("رونوشت نشانی پیوند");
    case ContextMenuAction::CopyImage:
      return labelled("رونوشت تصویر");
    case ContextMenuAction::CopyImageAddress:
      return labelled("رونوشت نشانی تصویر");
    case ContextMenuAction::GoBack:
      return labelled("بازگشت");
    case ContextMenuAction::GoForward:
      return labelled("جلو");
    case ContextMenuAction::Stop:
      return labelled("توقف");
    case ContextMenuAction::Reload:
      return labelled("بارگذاری دوباره");
    case ContextMenuAction::Cut:
      return labelled("برش");
    case ContextMenuAction::Copy:
      return labelled("رونوشت");
    case ContextMenuAction::Paste:
      return labelled("چسباندن");
    case ContextMenuAction::PasteAsPlainText:
      return labelled("چسباندن به‌صورت متن ساده");
    case ContextMenuAction::Delete:
      return labelled("حذف");
    case ContextMenuAction::SelectAll:
      return labelled("انتخاب همه");
    case ContextMenuAction::SpellingGuess:
      return {true, std::nullopt};
    case ContextMenuAction::NoGuessesFound:
      return labelled("پیشنهادی نیست");
    case ContextMenuAction::IgnoreSpelling:
      return labelled("نادیده گرفتن");
    case ContextMenuAction::LearnSpelling:
      return labelled("افزودن به واژه‌نامه");
    case ContextMenuAction::InspectElement:
      return labelled("بازرسی عنصر");
    case ContextMenuAction::MediaPlay:
      return labelled("پخش");
    case ContextMenuAction::MediaPause:
      return labelled("مکث");
    case ContextMenuAction::MediaMute:
      return labelled("بی‌صدا");
  }
  return {};
}

}  // namespace quellon::view
