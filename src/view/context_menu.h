#pragma once

#include <optional>
#include <string>

namespace quellon::view {

// The engine's context-menu items the shell knows; everything else (submenus of fonts, input
// methods and Unicode, media windows, the page's own items) is Other.
enum class ContextMenuAction {
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLink,
  CopyLinkAddress,
  OpenImageInNewWindow,
  DownloadImage,
  CopyImage,
  CopyImageAddress,
  OpenFrameInNewWindow,
  GoBack,
  GoForward,
  Stop,
  Reload,
  Cut,
  Copy,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  SpellingGuess,
  NoGuessesFound,
  IgnoreSpelling,
  LearnSpelling,
  InspectElement,
  MediaPlay,
  MediaPause,
  MediaMute,
  Other,
};

// Where the shell's rule for links opened in a new window sends the link under the pointer.
enum class LinkDestination {
  Nowhere,    // no link, or one the rule opens nowhere
  App,        // the product's own frontend
  Elsewhere,  // the system's handler (browser, mail, phone)
};

// What the shell's menu does with an item: drops it (it would replace the app, or it does nothing
// in this window), or keeps it with a Persian label; a spelling suggestion keeps its word. An item
// the shell opens itself hands the link to the link rule instead of the engine's action.
struct ContextMenuChoice {
  bool keep = false;
  std::optional<std::string> label;  // nullopt: the engine's own text
  bool opened_by_shell = false;
};
ContextMenuChoice context_menu_choice(ContextMenuAction action, LinkDestination link);

}  // namespace quellon::view
