// Exchanges two directories atomically. Run as administrator by the update installer's shell
// command, which reads "swapped" or "failed" from standard output.
#include <fcntl.h>
#include <stdio.h>

int main(int argc, char** argv) {
  const bool swapped =
      argc == 3 && renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) == 0;
  puts(swapped ? "swapped" : "failed");
  return swapped ? 0 : 1;
}
