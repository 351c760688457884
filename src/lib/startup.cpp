/*
 * Builds the start-up configuration on a dedicated pthread and ends the process when that cannot
 * be done. The worker writes into an optional on the caller's stack, and the caller reads it only
 * after the join, so no lock is needed.
 */
#include "lib/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "commands/router.h"

namespace quellon::lib {
namespace {

constexpr size_t kConfigurationStack = size_t{8} * 1024 * 1024;
constexpr int kFatalStatus = 101;

}  // namespace

void fatal(std::string_view message) {
  // The view need not end in a null byte, so its length is passed as the precision.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(kFatalStatus);
}

Configuration make_configuration() {
  std::optional<Configuration> built;
  auto work = [](void* out) -> void* {
    auto& result = *static_cast<std::optional<Configuration>*>(out);
    auto config = config::make_build_config();
    if (config.ok()) {
      // The policy reads *config, so it must be made before the config is moved into the result.
      auto policy = config::AccessPolicy::make(*config, commands::Router::command_names());
      result.emplace(Configuration{std::move(*config), std::move(policy)});
    }
    return nullptr;
  };

  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 ||
      pthread_attr_setstacksize(&attributes, kConfigurationStack) != 0 ||
      pthread_create(&thread, &attributes, work, &built) != 0)
    fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  // Still empty when make_build_config gave no value; unlike the thread failure, this exit prints
  // no message here.
  if (!built) std::exit(kFatalStatus);
  return std::move(*built);
}

}  // namespace quellon::lib
