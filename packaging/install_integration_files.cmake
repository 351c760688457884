# Run by `cmake --install` (component "desktop"): writes the desktop entry and the D-Bus service
# with the absolute path of the installed launcher, then installs them like any other file
# (DESTDIR and the install manifest included).
get_filename_component(_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(_executable "${_prefix}/${QUELLON_APP_EXECUTABLE_PATH}")
# The polkit action names the helper by absolute path: pkexec runs only that file under it.
set(QUELLON_UPDATE_HELPER_PATH "${_prefix}/${QUELLON_UPDATE_HELPER_PATH}")

# Both files take the path as one Exec argument: plain when it has only ordinary characters,
# double-quoted when it has spaces and the like. Characters that would need escaping inside the
# quotes, or that no Exec line can carry, are refused rather than written wrong.
if(_executable MATCHES "^[A-Za-z0-9/._+,@=:-]+$")
  set(QUELLON_DESKTOP_EXEC "${_executable}")
else()
  set(_refused FALSE)
  if(_executable MATCHES "[\"`$\\\\%]")
    set(_refused TRUE)
  endif()
  foreach(_code RANGE 1 31)
    string(ASCII ${_code} _control)
    string(FIND "${_executable}" "${_control}" _at)
    if(_at GREATER -1)
      set(_refused TRUE)
    endif()
  endforeach()
  if(_refused)
    message(FATAL_ERROR "The install prefix ${_prefix} has a character (\" ` $ \\ % or a control "
                        "character) that the desktop entry's Exec line cannot carry; choose "
                        "another prefix.")
  endif()
  set(QUELLON_DESKTOP_EXEC "\"${_executable}\"")
endif()

string(RANDOM LENGTH 12 _token)
set(_work "${QUELLON_PACKAGING_BINARY_DIR}/install-${_token}")
configure_file("${QUELLON_PACKAGING_SOURCE_DIR}/${QUELLON_APP_ID}.desktop.in"
               "${_work}/${QUELLON_APP_ID}.desktop" @ONLY NO_SOURCE_PERMISSIONS)
configure_file("${QUELLON_PACKAGING_SOURCE_DIR}/${QUELLON_APP_ID}.service.in"
               "${_work}/${QUELLON_APP_ID}.service" @ONLY NO_SOURCE_PERMISSIONS)
configure_file("${QUELLON_PACKAGING_SOURCE_DIR}/${QUELLON_APP_ID}.update.policy.in"
               "${_work}/${QUELLON_APP_ID}.update.policy" @ONLY NO_SOURCE_PERMISSIONS)
file(INSTALL "${_work}/${QUELLON_APP_ID}.update.policy"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions")
file(INSTALL "${_work}/${QUELLON_APP_ID}.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(INSTALL "${_work}/${QUELLON_APP_ID}.service"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/dbus-1/services")
file(REMOVE_RECURSE "${_work}")
