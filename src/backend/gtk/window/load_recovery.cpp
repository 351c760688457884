/*
 * Brings a web view back after a failed load, a refused certificate, or a web process that died or
 * hangs. Failures lead to show_page(), which puts up the shell's own page, and to a timed
 * retry_now(), which loads `target_` again; a hung process gets a bar offering to end it.
 * `page_load_` and `showing_page_` tell the load events of the shell's page from those of ordinary
 * pages, so the order in which they are set matters. The signal handlers hold a plain pointer to
 * the object, so they are disconnected whichever of the view and the object goes first.
 */
#include "backend/gtk/window/load_recovery.h"

#include "common/log.h"
#include "view/hung_page.h"

namespace quellon::backend {
namespace {

// Positive, to stay clear of GTK's own response codes, which are negative.
enum BarResponse { kReload = 1, kWait = 2 };

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "went past its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the shell";
  }
  return "ended";
}

// The engine's errors in the core's terms. Connection failures come from GIO's socket layer,
// look-up failures from its resolver.
view::LoadError load_error(const GError* error) {
  // Tested before the domains below: G_IO_ERROR_CANCELLED would otherwise reach the G_IO_ERROR
  // switch and come out as Other.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return view::LoadError::Cancelled;
  if (error->domain == G_RESOLVER_ERROR) return view::LoadError::NameNotFound;
  if (error->domain == G_TLS_ERROR) return view::LoadError::Certificate;
  // Only these codes count as connection failures. G_IO_ERROR_TIMED_OUT gives ConnectionFailed,
  // while G_IO_ERROR_NOT_FOUND leaves the switch and gives Other.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_CONNECTION_CLOSED:
        return view::LoadError::ConnectionFailed;
      default:
        break;
    }
  }
  return view::LoadError::Other;
}

// A widget's direction does not pass to its children, hence the recursion. gtk_container_forall()
// also visits internal children, which gtk_container_foreach() would skip.
void set_right_to_left(GtkWidget* widget) {
  gtk_widget_set_direction(widget, GTK_TEXT_DIR_RTL);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { set_right_to_left(child); },
        nullptr);
}

// Gives the whole string back when it does not parse or has no host, so about:blank yields
// about:blank and messages have something to name.
std::string host_of(const std::string& uri) {
  GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr));
  const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
  return host ? host : uri;
}

}  // namespace

// `target_` starts as the frontend's address, so a process that dies before any page has loaded
// still has something to load. The default network monitor is not ours to release, so a reference
// is taken for `network_` to own.
LoadRecovery::LoadRecovery(WebKitWebView* webview, GtkBox* bar_box, std::string frontend_url,
                           bool safe_graphics, RestartHandler restart_with_safe_graphics)
    : webview_(webview),
      bar_box_(bar_box),
      frontend_url_(std::move(frontend_url)),
      restart_with_safe_graphics_(std::move(restart_with_safe_graphics)),
      deaths_(view::WebProcessRecovery::Clock::now(), safe_graphics),
      network_(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()))),
      target_(frontend_url_) {
  g_signal_connect(webview_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(webview_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(webview_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(webview_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(webview_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                   this);
  g_signal_connect(network_.get(), "network-changed", G_CALLBACK(on_network_changed), this);
  g_signal_connect(webview_, "destroy", G_CALLBACK(on_view_destroyed), this);
}

// The view goes before this object. Both timers are cancelled because their callbacks use the
// view, and the null `webview_` tells reload() and the destructor that it is gone.
void LoadRecovery::on_view_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  self->retry_.cancel();
  self->unresponsive_.cancel();
  g_signal_handlers_disconnect_by_data(self->network_.get(), self);
  g_signal_handlers_disconnect_by_data(self->webview_, self);
  self->webview_ = nullptr;
  self->hung_bar_ = nullptr;  // destroyed with the window
}

// After on_view_destroyed() the null `webview_` ends this early. Otherwise the view outlives the
// object and must stop calling it, as must a bar still on screen.
LoadRecovery::~LoadRecovery() {
  g_signal_handlers_disconnect_by_data(network_.get(), this);
  if (!webview_) return;
  g_signal_handlers_disconnect_by_data(webview_, this);
  if (hung_bar_) g_signal_handlers_disconnect_by_data(hung_bar_, this);
}

void LoadRecovery::reload(bool bypass_cache) {
  if (!webview_) return;
  // While the shell's page is shown or on its way, reloading means trying the failed address
  // again; `bypass_cache` has no effect then.
  if (showing_page_ || page_load_ != PageLoad::None) return retry_now();
  if (bypass_cache)
    webkit_web_view_reload_bypass_cache(webview_);
  else
    webkit_web_view_reload(webview_);
}

void LoadRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  self->hide_hung_bar();
  self->unresponsive_.cancel();
  // With the shell's page up or loading, `target_` already holds the address to go back to.
  // Otherwise the view's current address is taken, but only http and https ones: a view on
  // about:blank leaves `target_` as it was.
  if (!self->showing_page_ && self->page_load_ == PageLoad::None) {
    const char* uri = webkit_web_view_get_uri(self->webview_);
    if (uri && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://")))
      self->target_ = uri;
  }
  log::warning(QUELLON_LOG_DOMAIN, std::string("the web process ") + termination_text(reason) +
                                       "; loading " + self->target_ + " again");
  // Asked for from the hung-page bar: the user wants the page now.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return self->retry_now();

  // A process ended from the bar has returned above, so it does not count as a death here.
  const view::RecoveryStep step = self->deaths_.on_death(view::WebProcessRecovery::Clock::now());
  switch (step.kind) {
    case view::RecoveryStep::Kind::ReloadNow:
      return self->retry_now();
    case view::RecoveryStep::Kind::ReloadAfter:
      log::warning(QUELLON_LOG_DOMAIN, "the web process died again within a minute; waiting " +
                                           std::to_string(step.delay.count()) +
                                           " ms before loading the page again");
      // show_page() cancels `retry_`, so the timer has to be started after it.
      self->show_page(view::FailureCause::PageStopped, self->target_);
      self->retry_.start(step.delay, [self] { self->retry_now(); });
      return;
    case view::RecoveryStep::Kind::RestartWithSafeGraphics:
      log::warning(QUELLON_LOG_DOMAIN,
                   "the web process died twice in the first 30 seconds; starting again with the "
                   "software GL driver (remembered for later starts)");
      self->restart_with_safe_graphics_();
      return;
  }
}

gboolean LoadRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  const std::string failed = uri ? uri : self->target_;
  const std::string host = host_of(failed);
  const auto cause = view::failure_cause(
      load_error(error), g_network_monitor_get_network_available(self->network_.get()), host);
  // No cause means there is nothing to tell the user; FALSE leaves the failure to the engine.
  if (!cause) return FALSE;
  log::warning(QUELLON_LOG_DOMAIN, "loading " + failed + " failed (" +
                                       g_quark_to_string(error->domain) + " " +
                                       std::to_string(error->code) + ": " + error->message + ")");
  self->show_page(*cause, failed);
  // The count is passed before it is raised: the first failure asks for load_retry_delay(0), the
  // next for load_retry_delay(1), until an ordinary page commits and resets it.
  self->retry_after(view::load_retry_delay(self->failed_attempts_++));
  return TRUE;
}

// Never an exception for the certificate: the page only says what is wrong and tries again.
gboolean LoadRecovery::on_tls_errors(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                     GTlsCertificateFlags flags, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  const std::string failed = uri ? uri : self->target_;
  log::warning(QUELLON_LOG_DOMAIN, "the certificate of " + host_of(failed) +
                                       " is not trusted (flags " + std::to_string(flags) +
                                       "); not loading " + failed);
  self->show_page(view::FailureCause::Certificate, failed);
  // Shares the count with on_load_failed(): a certificate error after two failed connections asks
  // for load_retry_delay(2).
  self->retry_after(view::load_retry_delay(self->failed_attempts_++));
  return TRUE;
}

void LoadRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  // The failed load finishes after its load-failed, before the shell's page starts.
  if (self->page_load_ == PageLoad::Requested) {
    if (event == WEBKIT_LOAD_STARTED) self->page_load_ = PageLoad::Started;
    return;
  }
  // These events belong to the shell's page. Returning before the switch keeps them from
  // cancelling the retry timer or resetting `failed_attempts_`.
  if (self->page_load_ == PageLoad::Started) {
    if (event == WEBKIT_LOAD_COMMITTED) self->showing_page_ = true;
    if (event == WEBKIT_LOAD_FINISHED) {
      self->page_load_ = PageLoad::None;
      self->log_shown_page();
    }
    return;
  }
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // Another load (the page's "try again", a key, a retry) takes over from the timer.
      self->retry_.cancel();
      break;
    // Reset on commit rather than on start, since a retry that fails before it commits must still
    // count as one more failure.
    case WEBKIT_LOAD_COMMITTED:
      self->showing_page_ = false;
      self->failed_attempts_ = 0;
      break;
    default:
      break;
  }
}

void LoadRecovery::show_page(view::FailureCause cause, const std::string& uri) {
  // `uri` may be `target_` itself, as on_terminated() passes it; the assignment then changes
  // nothing.
  target_ = uri;
  retry_.cancel();
  const std::string page = view::render_failure_page(cause, host_of(uri), uri);
  // Set before the load is asked for, so that on_load_changed() ignores what is left of the failed
  // load and takes the next start as the shell's page.
  page_load_ = PageLoad::Requested;
  // No base URI: the page belongs to no origin and the bridge's scripts are not given to it.
  webkit_web_view_load_alternate_html(webview_, page.c_str(), uri.c_str(), nullptr);
}

// Call it after show_page(), which would cancel the timer.
void LoadRecovery::retry_after(std::chrono::milliseconds delay) {
  retry_.start(delay, [this] { retry_now(); });
}

// Needs a live view: reload() checks for one, and the other callers are disconnected or cancelled
// when it is destroyed. `page_load_` is cleared first so that the coming events count as an
// ordinary load; `showing_page_` stays as it is until that load commits.
void LoadRecovery::retry_now() {
  retry_.cancel();
  page_load_ = PageLoad::None;
  webkit_web_view_load_uri(webview_, target_.c_str());
}

// What the shell's page shows, for its developers and the end-to-end tests.
void LoadRecovery::log_shown_page() {
  if (!log::debug_wanted(QUELLON_LOG_DOMAIN)) return;
  constexpr const char* kSummary =
      "JSON.stringify({dir: document.documentElement.dir, lang: document.documentElement.lang, "
      "title: document.title, text: document.body.innerText, origin: self.origin, "
      "bridge: typeof window.QuellonDesktop, links: document.links.length})";
  // The callback gets no pointer to this object, which may be gone when the result arrives.
  webkit_web_view_evaluate_javascript(
      webview_, kSummary, -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GErrorSlot error;
        GObjectPtr<JSCValue> value(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
        // The evaluation failed; this is only a debug line, so it is dropped.
        if (!value) return;
        GCharPtr text(jsc_value_to_string(value.get()));
        log::write_debug(QUELLON_LOG_DOMAIN, std::string("the shell's page shows ") + text.get());
      },
      nullptr);
}

void LoadRecovery::on_responsive_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    self->unresponsive_.cancel();
    self->hide_hung_bar();
    return;
  }
  // A short stall raises no bar: the process must still be unresponsive when the grace ends. An
  // answer, the process's end or the view's destruction cancels the timer.
  self->unresponsive_.start(view::kUnresponsiveGrace, [self] {
    if (!webkit_web_view_get_is_web_process_responsive(self->webview_)) self->show_hung_bar();
  });
}

void LoadRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  // Waits no longer once the network is back. retry_now() cancels the timer, so a further signal
  // does not restart the load already under way.
  if (available && self->showing_page_ && self->retry_.active()) self->retry_now();
}

void LoadRecovery::show_hung_bar() {
  if (hung_bar_) return;
  log::warning(QUELLON_LOG_DOMAIN, "the page has not answered for 10 seconds");
  // GTK reads these texts up to a terminating null, so the constants behind data() must have one.
  hung_bar_ = gtk_info_bar_new_with_buttons(view::kHungPageReload.data(), kReload,
                                            view::kHungPageWait.data(), kWait, nullptr);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(hung_bar_), GTK_MESSAGE_WARNING);
  GtkWidget* label = gtk_label_new(view::kHungPageMessage.data());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // Added before set_right_to_left(), which reaches only the children already in the bar.
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(hung_bar_))), label);
  // Persian reads right to left whatever the desktop's language.
  set_right_to_left(hung_bar_);
  g_signal_connect(hung_bar_, "response", G_CALLBACK(on_bar_response), this);
  gtk_box_pack_start(bar_box_, hung_bar_, FALSE, FALSE, 0);
  gtk_widget_show_all(hung_bar_);
}

void LoadRecovery::hide_hung_bar() {
  if (!hung_bar_) return;
  GtkWidget* bar = hung_bar_;
  // Cleared and disconnected before the destruction, so nothing that runs during it finds the old
  // bar or calls back here.
  hung_bar_ = nullptr;
  g_signal_handlers_disconnect_by_data(bar, this);
  gtk_widget_destroy(bar);
}

void LoadRecovery::on_bar_response(GtkInfoBar*, gint response, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  self->hide_hung_bar();
  // Ending the process raises web-process-terminated with the TERMINATED_BY_API reason, and
  // on_terminated() then loads the page again. After any other response the bar is just gone until
  // on_responsive_changed() starts a new grace period.
  if (response == kReload) webkit_web_view_terminate_web_process(self->webview_);
}

}  // namespace quellon::backend
