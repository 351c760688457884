#include "backend/gtk/processes/xdg_open_launcher.h"

#include <gio/gio.h>
#include <signal.h>

#include <memory>

#include "backend/gtk/glib/glib_ptr.h"
#include "backend/gtk/processes/engine_environment.h"

namespace quellon::backend {
namespace {

// Runs in the child between fork and exec: the handler starts with default signal handling and
// nothing blocked, whatever the shell ignores (the bus library ignores SIGPIPE).
void reset_signals(gpointer) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
}

Status<> outcome(GSubprocess* process, GAsyncResult* result) {
  GErrorSlot error;
  if (!g_subprocess_wait_finish(process, result, error.out()))
    return fail("waiting for xdg-open failed: " + error.message());
  if (g_subprocess_get_if_exited(process)) {
    int status = g_subprocess_get_exit_status(process);
    if (status == 0) return Ok{};
    return fail("xdg-open exited with status " + std::to_string(status));
  }
  return fail("xdg-open ended by signal " + std::to_string(g_subprocess_get_term_sig(process)));
}

}  // namespace

void XdgOpenLauncher::open(const std::string& url, Done done) {
  // stdin stays on /dev/null (the default), stdout is silenced, stderr is the handler's own;
  // nothing else of ours (sockets, files) reaches the child.
  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  g_subprocess_launcher_set_child_setup(launcher.get(), reset_signals, nullptr, nullptr);
  leave_out_engine_entries(launcher.get());
  // The URL is a parser's serialisation and starts with its scheme, so it cannot be read as an
  // option.
  GErrorSlot error;
  GObjectPtr<GSubprocess> process(
      g_subprocess_launcher_spawn(launcher.get(), error.out(), "xdg-open", url.c_str(), nullptr));
  if (!process) return done(fail("xdg-open could not be started: " + error.message()));

  // The wait holds our reference to the process until the child has ended.
  g_subprocess_wait_async(
      process.release(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GObjectPtr<GSubprocess> process(G_SUBPROCESS(source));
        Status<> status = outcome(process.get(), result);
        process.reset();
        (*done)(std::move(status));
      },
      new Done(std::move(done)));
}

}  // namespace quellon::backend
