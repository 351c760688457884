# The signature tests sign with the real minisign tool; the installer tests copy the built swap
# helper into the application directories they install over.
find_program(QUELLON_MINISIGN_TOOL minisign REQUIRED)
add_dependencies(update_tests quellon-swap-helper)
target_compile_definitions(update_tests PRIVATE
  QUELLON_MINISIGN_TOOL="${QUELLON_MINISIGN_TOOL}"
  QUELLON_SWAP_HELPER="$<TARGET_FILE:quellon-swap-helper>")
