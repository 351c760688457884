/*
 * Words the shell's window for a page's own dialogs and turns the user's choice back into the
 * page's answer. script_dialog_text first fills the parts common to the kinds, then its switch
 * adds or replaces what differs. script_dialog_answer sets only the field its kind uses and leaves
 * both empty for an alert or a cancelled prompt.
 */
#include "view/script_dialog.h"

#include "common/utf8.h"

namespace quellon::view {
namespace {

// Left-to-right isolate: a host keeps its order inside the right-to-left line.
std::string isolated(std::string_view ltr) {
  return "\u2066" + std::string(ltr) + "\u2069";
}

std::string shortened(std::string_view message) {
  // The count below takes one lead byte per character, so it runs on the converted text, not on
  // the page's raw bytes.
  std::string text = to_utf8_lossy(message);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // The lead byte of character 2001 triggers the cut, so exactly 2000 pass whole and no
    // character is split.
    if (characters++ == kMaxMessageCharacters) {
      text.resize(at);
      return text + "…";
    }
  }
  return text;
}

std::string origin_line(std::string_view page_host) {
  if (page_host.empty()) return "از طرف این صفحه";
  return "از طرف " + isolated(page_host);
}

}  // namespace

ScriptDialogText script_dialog_text(ScriptDialogKind kind, std::string_view page_message,
                                    std::string_view page_host) {
  ScriptDialogText text;
  text.origin_line = origin_line(page_host);
  text.message = shortened(page_message);
  text.accept = "تأیید";
  switch (kind) {
    case ScriptDialogKind::Alert:
      text.title = "پیام صفحه";
      break;
    case ScriptDialogKind::Confirm:
      text.title = "پرسش صفحه";
      text.cancel = "لغو";
      break;
    case ScriptDialogKind::Prompt:
      text.title = "پرسش صفحه";
      text.cancel = "لغو";
      text.entry = true;
      break;
    case ScriptDialogKind::BeforeUnload:
      // The engine's text is English and the page's own is ignored, as browsers do.
      text.title = "ترک این صفحه؟";
      text.message =
          "تغییراتی که ذخیره نشده‌اند ممکن است از دست "
          "بروند.";
      text.accept = "ترک صفحه";
      text.cancel = "ماندن";
      break;
  }
  return text;
}

ScriptDialogAnswer script_dialog_answer(ScriptDialogKind kind, bool accepted, std::string entered) {
  switch (kind) {
    case ScriptDialogKind::Alert:
      return {};
    case ScriptDialogKind::Confirm:
    case ScriptDialogKind::BeforeUnload:
      return {accepted, std::nullopt};
    case ScriptDialogKind::Prompt:
      if (!accepted) return {};
      // An empty entry still counts as text, distinct from the nullopt of a cancelled prompt.
      return {std::nullopt, std::move(entered)};
  }
  return {};
}

}  // namespace quellon::view
