// The least a GtkApplication does to come back when launched again: one window, hidden instead of
// closed, presented on every activation. A second launch of this program, or Activate on its bus
// name, reaches the running instance through GApplication's own D-Bus activation.
//
//   bare_application
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  GtkApplication* app =
      gtk_application_new("com.quellon.bench.BareApplication", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* app, gpointer) {
                     GList* windows = gtk_application_get_windows(app);
                     GtkWindow* window = windows ? GTK_WINDOW(windows->data) : nullptr;
                     if (!window) {
                       window = GTK_WINDOW(gtk_application_window_new(app));
                       gtk_window_set_title(window, "Bare application");
                       gtk_window_set_default_size(window, 1280, 820);  // the shell's size
                       g_signal_connect(window, "delete-event",
                                        G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
                     }
                     gtk_window_present(window);
                   }),
                   nullptr);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
