// quellon-release: what the people who publish Quellon Office updates run to make keys, sign
// archives, write the manifest and check an archive the way the shell will.
#include <iostream>
#include <string>
#include <vector>

#include "release_commands.h"

int main(int argc, char** argv) {
  using namespace quellon::release;
  const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << usage_text();
    return kSucceeded;
  }
  if (command.empty()) {
    std::cerr << usage_text();
    return kUsageError;
  }
  return run_release_command(command, args, std::cout, std::cerr);
}
