/*
 * Opens new-window links and tells the context menu where they lead. Both functions classify the
 * URL with commands::new_window_link, so the menu's description and the action taken agree.
 */
#include "lib/new_window_links.h"

#include "commands/new_window_link.h"

namespace quellon::lib {

void open_new_window_link(std::string_view url, const config::BuildConfig& config,
                          platform::UrlLauncher& launcher, const OpenChild& open_child,
                          platform::UrlLauncher::Done done) {
  auto link = commands::new_window_link(url, config);
  switch (link.target) {
    case commands::NewWindowLink::Target::ChildWindow:
      open_child(link.url);
      // OpenChild returns nothing, so this reports that the request was passed on, not that a
      // window appeared.
      return done(Ok{});
    case commands::NewWindowLink::Target::SystemHandler:
      // `done` is moved to the launcher, so this path must return before the failure below uses it
      // again.
      return launcher.open(link.url, std::move(done));
    case commands::NewWindowLink::Target::Nothing:
      break;
  }
  done(fail("links like this one are not opened in a new window"));
}

view::LinkDestination link_destination(std::string_view url, const config::BuildConfig& config) {
  switch (commands::new_window_link(url, config).target) {
    case commands::NewWindowLink::Target::ChildWindow:
      return view::LinkDestination::App;
    case commands::NewWindowLink::Target::SystemHandler:
      return view::LinkDestination::Elsewhere;
    case commands::NewWindowLink::Target::Nothing:
      break;
  }
  return view::LinkDestination::Nowhere;
}

}  // namespace quellon::lib
