#include "view/context_menu.h"

namespace quellon::view {
namespace {

ContextMenuChoice labelled(const char* label) {
  return {true, label};
}

constexpr const char* kOpenLink = "باز کردن پیوند";

}  // namespace

ContextMenuChoice context_menu_choice(ContextMenuAction action, LinkDestination link) {
  switch (action) {
    // The engine opens a link in place: the product's own page as a click would; any other
    // would replace the app, so the link rule sends it to the system's handler.
    case ContextMenuAction::OpenLink:
      if (link == LinkDestination::App) return labelled(kOpenLink);
      if (link == LinkDestination::Elsewhere) return {true, kOpenLink, true};
      return {};
    // The engine asks for this window as for a script's window.open, without the user's
    // gesture; the shell opens it through the link rule instead.
    case ContextMenuAction::OpenLinkInNewWindow:
      if (link == LinkDestination::Nowhere) return {};
      return {true, "باز کردن پیوند در پنجرهٔ تازه", true};
    // Downloads take the shell's download path: a free name in the download folder.
    case ContextMenuAction::DownloadLink:
      return labelled("بارگیری پروندهٔ پیوند");
    case ContextMenuAction::DownloadImage:
      return labelled("بارگیری تصویر");
    // An image or a frame in a new window would be a script's window.open to the engine.
    case ContextMenuAction::OpenImageInNewWindow:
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
