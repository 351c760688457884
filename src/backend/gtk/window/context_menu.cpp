/*
 * Rewrites the context menu WebKit proposes for a page before the user sees it. on_context_menu()
 * maps the items other than separators through action_of(), lets view::context_menu_choice() keep,
 * relabel or drop them by where the link under the pointer leads, and refills the menu from the
 * kept ones. A link the shell is to open gets an item of its own, whose activation calls
 * ContextMenuLinks::open. The attached GtkMenu is then set right to left and passed to
 * make_right_to_left() when shown.
 */
#include "backend/gtk/window/context_menu.h"

#include <string>
#include <utility>
#include <vector>

#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/window/right_to_left.h"
#include "common/log.h"
#include "view/context_menu.h"

namespace quellon::backend {
namespace {

// Actions without a case here, custom items among them, come out as Other, so keeping or dropping
// them is still up to view::context_menu_choice().
view::ContextMenuAction action_of(WebKitContextMenuAction action) {
  using A = view::ContextMenuAction;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return A::OpenLink;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      return A::OpenLinkInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return A::DownloadLink;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return A::CopyLinkAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      return A::OpenImageInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return A::DownloadImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return A::CopyImage;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return A::CopyImageAddress;
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      return A::OpenFrameInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return A::GoBack;
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return A::GoForward;
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return A::Stop;
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return A::Reload;
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return A::Cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return A::Copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return A::Paste;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return A::PasteAsPlainText;
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return A::Delete;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return A::SelectAll;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return A::SpellingGuess;
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return A::NoGuessesFound;
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return A::IgnoreSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return A::LearnSpelling;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return A::InspectElement;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
      return A::MediaPlay;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
      return A::MediaPause;
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
      return A::MediaMute;
    default:
      return A::Other;
  }
}

// The item that hands the link under the pointer to the shell's link rule.
GObjectPtr<WebKitContextMenuItem> shell_opened_item(const ContextMenuLinks& links,
                                                    const std::string& url, const char* label) {
  // The address travels as the action's string target, so the type declared here must match the
  // g_variant_new_string() given to the item below. The handler owns a heap copy of `links.open`,
  // deleted with its closure, so it does not depend on `links` still existing when the user picks
  // the item.
  GObjectPtr<GSimpleAction> action(g_simple_action_new("open-link", G_VARIANT_TYPE_STRING));
  g_signal_connect_data(
      action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* target, gpointer open) {
        (*static_cast<std::function<void(const std::string&)>*>(open))(
            g_variant_get_string(target, nullptr));
      }),
      new std::function<void(const std::string&)>(links.open),
      [](gpointer open, GClosure*) {
        delete static_cast<std::function<void(const std::string&)>*>(open);
      },
      static_cast<GConnectFlags>(0));
  return GObjectPtr<WebKitContextMenuItem>(
      WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(webkit_context_menu_item_new_from_gaction(
          G_ACTION(action.get()), label, g_variant_new_string(url.c_str())))));
}

// Its items are in the menu by the time it is shown, before it is placed.
void on_menu_show(GtkWidget* menu, gpointer /*unused*/) {
  make_right_to_left(menu);
  log::debug(QUELLON_LOG_DOMAIN, [] { return "context menu shown"; });
}

// The engine builds a GtkMenu for each context menu and attaches it to the view before asking
// what it holds; the menu alone is turned right to left, not the toolkit's default direction.
void lay_out_right_to_left(WebKitWebView* view) {
  // The list belongs to GTK and is only walked, not freed.
  for (GList* node = gtk_menu_get_for_attach_widget(GTK_WIDGET(view)); node; node = node->next) {
    GtkWidget* menu = GTK_WIDGET(node->data);
    gtk_widget_set_direction(menu, GTK_TEXT_DIR_RTL);
    // A menu still attached from an earlier request may already have the handler. Removing it
    // first leaves one connection however often this runs.
    g_signal_handlers_disconnect_by_func(menu, reinterpret_cast<gpointer>(on_menu_show), nullptr);
    g_signal_connect(menu, "show", G_CALLBACK(on_menu_show), nullptr);
  }
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer data) {
  const auto& links = *static_cast<const ContextMenuLinks*>(data);
  const char* link_uri = webkit_hit_test_result_context_is_link(hit)
                             ? webkit_hit_test_result_get_link_uri(hit)
                             : nullptr;
  // Off a link, or when the engine gives no address, the URL is empty and the destination is
  // Nowhere without asking the link rule.
  const std::string url = link_uri ? link_uri : "";
  const view::LinkDestination destination =
      url.empty() ? view::LinkDestination::Nowhere : links.destination(url);

  // Holds a reference to each item, which keeps the engine's own items alive when the menu is
  // emptied below.
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  bool separator_pending = false;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    if (webkit_context_menu_item_is_separator(item)) {
      // A separator is only noted here and added once a later item is kept. Separator, Copy,
      // separator, a dropped item, separator, Paste, separator becomes Copy, separator, Paste: the
      // first finds `kept` empty, the middle two merge, and the last has nothing after it.
      separator_pending = !kept.empty();  // one between groups, none at the ends
      continue;
    }
    WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
    view::ContextMenuChoice choice = view::context_menu_choice(action_of(stock), destination);
    // Skipping before the pending separator is used leaves it waiting for the next kept item.
    if (!choice.keep) continue;
    if (separator_pending) {
      kept.emplace_back(GObjectPtr<WebKitContextMenuItem>(
          WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(webkit_context_menu_item_new_separator()))));
      separator_pending = false;
    }
    // The label is read unchecked in this branch, so a choice with `opened_by_shell` must carry
    // one. Without that flag, a label makes a new item with the same stock action, and no label
    // keeps the engine's item as it is.
    if (choice.opened_by_shell)
      kept.push_back(shell_opened_item(links, url, choice.label->c_str()));
    else if (choice.label)
      kept.emplace_back(GObjectPtr<WebKitContextMenuItem>(WEBKIT_CONTEXT_MENU_ITEM(
          g_object_ref_sink(webkit_context_menu_item_new_from_stock_action_with_label(
              stock, choice.label->c_str())))));
    else
      kept.push_back(add_ref(item));
  }
  // The menu is emptied only after the loop, which walks the menu's own list.
  webkit_context_menu_remove_all(menu);
  for (const auto& item : kept) webkit_context_menu_append(menu, item.get());
  lay_out_right_to_left(view);
  return kept.empty();  // TRUE: nothing to show
}

}  // namespace

void trim_context_menus(WebKitWebView* webview, ContextMenuLinks links) {
  // The handler gets its own heap copy of `links`, deleted when the closure goes, so callers need
  // not keep theirs.
  g_signal_connect_data(
      webview, "context-menu", G_CALLBACK(on_context_menu), new ContextMenuLinks(std::move(links)),
      [](gpointer links, GClosure*) { delete static_cast<ContextMenuLinks*>(links); },
      static_cast<GConnectFlags>(0));
}

}  // namespace quellon::backend
