/*
 * Runs a script in the page and calls back once, when the first of two timers ends: the budget,
 * started before the script, or the flush, started when the script's result arrives. Timers and
 * script callback share one heap state, and a non-empty `done` in it means the notice is still
 * open.
 */
#include "backend/gtk/app/exit_notice.h"

#include <memory>
#include <string>

#include "backend/gtk/glib/one_shot_timer.h"
#include "view/exit_notice.h"

namespace quellon::backend {
namespace {

// Held by its pending timer tasks and the script's callback; `finish` drops the timers' hold.
struct ExitNotice {
  std::function<void()> done;
  OneShotTimer budget;
  OneShotTimer flush;

  static void finish(const std::shared_ptr<ExitNotice>& notice) {
    if (!notice->done) return;
    auto done = std::move(notice->done);
    // A moved-from std::function has an unspecified value, so it is emptied here for the checks on
    // `done`.
    notice->done = nullptr;
    notice->budget.cancel();
    notice->flush.cancel();
    done();
  }
};

}  // namespace

void tell_page_of_exit(WebKitWebView* webview, std::function<void()> done) {
  auto notice = std::make_shared<ExitNotice>();
  notice->done = std::move(done);
  notice->budget.start(view::kExitNoticeBudget, [notice] { ExitNotice::finish(notice); });
  const std::string script(view::exit_notice_script());
  // The C callback carries one raw pointer, so a heap copy of the shared_ptr keeps the state alive
  // until `held` frees it.
  auto* pending = new std::shared_ptr<ExitNotice>(notice);
  webkit_web_view_evaluate_javascript(
      webview, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<ExitNotice>> held(
            static_cast<std::shared_ptr<ExitNotice>*>(data));
        // A page that is gone or throws has heard what it could.
        (void)webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        auto notice = *held;
        if (!notice->done) return;
        notice->flush.start(view::kExitRequestsFlush, [notice] { ExitNotice::finish(notice); });
      },
      pending);
}

}  // namespace quellon::backend
