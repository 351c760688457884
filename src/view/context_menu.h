#pragma once

#include <optional>
#include <string>

namespace quellon::view {

// The engine's context-menu items the shell knows; everything else (submenus of fonts, input
// methods and Unicode, media windows and downloads, the page's own items) is Other.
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

// What the shell's menu does with an item: drops it (it would replace the app, or it does nothing
// in this window), or keeps it with a Persian label; a spelling suggestion keeps its word.
struct ContextMenuChoice {
  bool keep = false;
  std::optional<std::string> label;  // nullopt: the engine's own text
};
ContextMenuChoice context_menu_choice(ContextMenuAction action);

}  // namespace quellon::view
