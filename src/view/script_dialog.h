#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quellon::view {

// The page's own dialogs: alert, confirm, prompt and the question before leaving a page whose
// beforeunload handler asks for it.
enum class ScriptDialogKind { Alert, Confirm, Prompt, BeforeUnload };

// What the shell's dialog shows. The accept button is the default one (Return); a dialog without
// a cancel button is dismissed by either.
struct ScriptDialogText {
  std::string title;
  std::string message;
  std::string origin_line;  // where the message comes from, so that a page cannot pose as the shell
  std::string accept;
  std::optional<std::string> cancel;
  bool entry = false;
};

// The page's message is cut to kMaxMessageCharacters characters; a page can pass any amount.
inline constexpr std::size_t kMaxMessageCharacters = 2000;

// `page_host` is the page's host with its port when it has one, empty when it has none.
ScriptDialogText script_dialog_text(ScriptDialogKind kind, std::string_view page_message,
                                    std::string_view page_host);

// What the page gets back: confirm and beforeunload a boolean, prompt the entered text or null
// (nullopt) when cancelled; alert nothing.
struct ScriptDialogAnswer {
  std::optional<bool> confirmed;
  std::optional<std::string> text;
};
ScriptDialogAnswer script_dialog_answer(ScriptDialogKind kind, bool accepted, std::string entered);

}  // namespace quellon::view
