# Signature verification and installation of updates.
pkg_check_modules(LIBSODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)

target_sources(quellon_update PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/signed_version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verify.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/admin_swap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install.cpp
)
target_link_libraries(quellon_update PUBLIC PkgConfig::LIBSODIUM PkgConfig::LIBARCHIVE)

# The installer's administrator path runs this helper from the installed application directory;
# it ships beside the executable.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/swap_helper ${CMAKE_CURRENT_BINARY_DIR}/swap_helper)
