#include "common/main_thread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quellon {
namespace {

// Namespace-scope values are initialised before main() runs, on the thread that runs it.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

bool on_main_thread() {
  return std::this_thread::get_id() == kMainThread;
}

void assert_main_thread([[maybe_unused]] std::string_view entry_point) {
#ifndef NDEBUG
  if (on_main_thread()) return;
  std::fprintf(stderr, "%.*s was called off the main thread\n",
               static_cast<int>(entry_point.size()), entry_point.data());
  std::abort();
#endif
}

}  // namespace quellon
