/*
 * Turns each script dialog request of a web view into a GTK dialog without blocking the main loop.
 * The signal handler keeps a reference on the request, builds the dialog and returns at once. A
 * response records the answer on the request and destroys the dialog. The dialog owns the state
 * attached to it, and freeing that state closes the request, which lets the page go on.
 */
#include "backend/gtk/window/script_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/window/page_origin.h"
#include "backend/gtk/window/right_to_left.h"
#include "view/script_dialog.h"

namespace quellon::backend {
namespace {

using ScriptDialogPtr =
    std::unique_ptr<WebKitScriptDialog, ReleaseWith<webkit_script_dialog_unref>>;

// The page's request while its dialog is on screen; the page is told when the dialog goes.
struct ShownDialog {
  // A reference of its own, which keeps the request valid after the signal handler has returned.
  ScriptDialogPtr request;
  view::ScriptDialogKind kind;
  GtkEntry* entry = nullptr;  // prompt only; owned by the dialog
};

// Runs as the destroy notify of the dialog's object data. The request is closed before `shown`
// drops its reference at the end of the scope. When the dialog went without a response, no answer
// has been set on it here.
void close_request(gpointer data) {
  std::unique_ptr<ShownDialog> shown(static_cast<ShownDialog*>(data));
  webkit_script_dialog_close(shown->request.get());
}

view::ScriptDialogKind kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return view::ScriptDialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return view::ScriptDialogKind::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return view::ScriptDialogKind::BeforeUnload;
    // Leaves the switch for the return below, which also serves a type without a case of its own.
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  return view::ScriptDialogKind::Alert;
}

GtkWidget* wrapped_label(const std::string& text, bool secondary) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Caps the natural width, so that a long message wraps instead of widening the dialog.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_xalign(GTK_LABEL(label), 0);  // the start: the right in a right-to-left layout
  if (secondary) gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
  return label;
}

// Anything but OK, be it Cancel, Escape or the window's close button, is passed on as not
// accepted.
void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* shown = static_cast<ShownDialog*>(data);
  auto answer = view::script_dialog_answer(shown->kind, response == GTK_RESPONSE_OK,
                                           shown->entry ? gtk_entry_get_text(shown->entry) : "");
  // WebKit takes a confirmation only on confirm and before-unload requests, and a text only on
  // prompts, so each setter is called just when the answer carries that part.
  if (answer.confirmed)
    webkit_script_dialog_confirm_set_confirmed(shown->request.get(), *answer.confirmed);
  if (answer.text) webkit_script_dialog_prompt_set_text(shown->request.get(), answer.text->c_str());
  // Must come last: once the dialog's final reference is gone, close_request closes the request
  // and frees `shown`.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* webview, WebKitScriptDialog* request, gpointer) {
  auto shown = std::make_unique<ShownDialog>();
  shown->request.reset(webkit_script_dialog_ref(request));
  shown->kind = kind_of(webkit_script_dialog_get_dialog_type(request));
  const char* message = webkit_script_dialog_get_message(request);
  auto text = view::script_dialog_text(shown->kind, message ? message : "", page_host(webview));

  GtkWidget* dialog = gtk_dialog_new();
  GtkWindow* window = GTK_WINDOW(dialog);
  gtk_window_set_title(window, text.title.c_str());
  GtkWidget* parent = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  // A view that is not in a window is its own toplevel, so the result has to be checked before the
  // cast.
  if (GTK_IS_WINDOW(parent)) gtk_window_set_transient_for(window, GTK_WINDOW(parent));
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_destroy_with_parent(window, TRUE);
  gtk_window_set_resizable(window, FALSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(GTK_BOX(content), 8);
  gtk_container_add(GTK_CONTAINER(content), wrapped_label(text.message, false));
  gtk_container_add(GTK_CONTAINER(content), wrapped_label(text.origin_line, true));
  GtkWidget* focus = nullptr;
  if (text.entry) {
    GtkWidget* entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(content), entry);
    shown->entry = GTK_ENTRY(entry);
    focus = entry;
  }
  // The cancel text is optional; without it the accept button stands alone, though Escape still
  // ends the dialog.
  if (text.cancel)
    gtk_dialog_add_button(GTK_DIALOG(dialog), text.cancel->c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* accept =
      gtk_dialog_add_button(GTK_DIALOG(dialog), text.accept.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  if (!focus) focus = accept;
  // Called once the labels, entry and buttons are in place, since it reaches only widgets that
  // exist by now.
  make_right_to_left(dialog);

  // Escape closes a dialog, which is its "delete" response: cancel.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), shown.get());
  // The page is answered whichever way the dialog goes, also with its parent window.
  g_object_set_data_full(G_OBJECT(dialog), "quellon-script-dialog", shown.release(), close_request);
  gtk_widget_show_all(dialog);
  // Return answers the default: the entry of a prompt, else the accept button has the focus.
  gtk_widget_grab_focus(focus);
  gtk_window_present(window);
  // TRUE tells WebKit that the request is handled here, so it does not show a dialog of its own.
  return TRUE;
}

}  // namespace

// The handler gets no data, so it depends on no object that could go before the view.
void answer_script_dialogs(WebKitWebView* webview) {
  g_signal_connect(webview, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace quellon::backend
