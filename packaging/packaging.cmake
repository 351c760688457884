# Installation, desktop integration and packages.
#
# The application directory <prefix>/lib/quellon-office-desktop holds everything the shell needs at
# run time: the launcher quellon-office-desktop (what the command and the desktop start: it hands a
# later launch to the running instance, else starts the shell), the shell
# quellon-office-desktop-shell and the helper that its updater runs as administrator. An update
# replaces that whole directory, so nothing shared with the rest of the system goes there. The rest
# (the command on PATH, desktop entry, D-Bus service, icons) points at the launcher and stays valid
# across updates.
#
# Install components: "app" is the application directory alone (the update archive); "desktop" is
# the integration around it.
if(NOT TARGET quellon-office-desktop)
  return()
endif()

set(QUELLON_APP_NAME quellon-office-desktop)
set(QUELLON_APP_ID com.quellon.officedesktop)
set(QUELLON_APP_DESTINATION lib/${QUELLON_APP_NAME})
set(_packaging_binary_dir ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS quellon-office-desktop quellon-office-desktop-shell quellon-update-helper
        RUNTIME DESTINATION ${QUELLON_APP_DESTINATION} COMPONENT app)
# Development builds with tests: the next version's application directory, for end-to-end tests
# that publish it as an update (update_archive.cmake -DCOMPONENT=app-next). Only installed by name.
if(TARGET quellon-office-desktop-shell-next)
  install(TARGETS quellon-office-desktop quellon-office-desktop-shell-next quellon-update-helper
          RUNTIME DESTINATION ${QUELLON_APP_DESTINATION} COMPONENT app-next EXCLUDE_FROM_ALL)
endif()

# <prefix>/bin/quellon-office-desktop: a relative link to the launcher, so the tree can be moved as
# a whole. The launcher finds the shell, and the shell its application directory, through
# /proc/self/exe, which resolves the link.
file(MAKE_DIRECTORY ${_packaging_binary_dir}/bin)
file(CREATE_LINK ../${QUELLON_APP_DESTINATION}/${QUELLON_APP_NAME}
     ${_packaging_binary_dir}/bin/${QUELLON_APP_NAME} SYMBOLIC)
install(FILES ${_packaging_binary_dir}/bin/${QUELLON_APP_NAME} DESTINATION bin COMPONENT desktop)

# The desktop entry and the D-Bus service name the launcher by absolute path, which is known
# only when installing (cmake --install --prefix, DESTDIR, CPack): they are written then.
install(CODE "
  set(QUELLON_PACKAGING_SOURCE_DIR \"${CMAKE_CURRENT_LIST_DIR}\")
  set(QUELLON_PACKAGING_BINARY_DIR \"${_packaging_binary_dir}\")
  set(QUELLON_APP_EXECUTABLE_PATH \"${QUELLON_APP_DESTINATION}/${QUELLON_APP_NAME}\")
  set(QUELLON_UPDATE_HELPER_PATH \"${QUELLON_APP_DESTINATION}/quellon-update-helper\")
  set(QUELLON_APP_ID \"${QUELLON_APP_ID}\")"
  COMPONENT desktop)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install_integration_files.cmake COMPONENT desktop)

foreach(_icon 32x32:32x32.png 48x48:48x48.png 128x128:128x128.png 256x256:128x128@2x.png
              scalable:scalable.svg)
  string(REPLACE ":" ";" _icon ${_icon})
  list(GET _icon 0 _size)
  list(GET _icon 1 _file)
  get_filename_component(_extension ${_file} LAST_EXT)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${_file}
          DESTINATION share/icons/hicolor/${_size}/apps RENAME ${QUELLON_APP_ID}${_extension}
          COMPONENT desktop)
endforeach()

# What software centres list (AppStream), and what a distribution expects beside the programs:
# manual pages, the copyright file and the changelog. The publisher's tool goes along, so that an
# administrator can check an update archive the way the shell does.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${QUELLON_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT desktop)
install(TARGETS quellon-release RUNTIME DESTINATION bin COMPONENT desktop)
# Compressed the way Debian wants them: gzip -9, without a name or a time stamp.
find_program(QUELLON_GZIP gzip REQUIRED)
function(quellon_gzip_file input output)
  execute_process(COMMAND ${QUELLON_GZIP} -9 -n -c ${input} OUTPUT_FILE ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()
foreach(_page quellon-office-desktop quellon-release)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${_page}.1 ${_packaging_binary_dir}/man/${_page}.1
                 @ONLY)
  quellon_gzip_file(${_packaging_binary_dir}/man/${_page}.1 ${_packaging_binary_dir}/man/${_page}.1.gz)
  install(FILES ${_packaging_binary_dir}/man/${_page}.1.gz DESTINATION share/man/man1
          COMPONENT desktop)
endforeach()
set(_doc_dir share/doc/${QUELLON_APP_NAME})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
quellon_gzip_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog ${_packaging_binary_dir}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${_packaging_binary_dir}/changelog.gz
        DESTINATION ${_doc_dir} COMPONENT desktop)

# The update archive: the application directory as the one top folder of a gzip-compressed tar.
set(QUELLON_UPDATE_ARCHIVE
    ${PROJECT_BINARY_DIR}/packages/${QUELLON_APP_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
add_custom_target(update-archive
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
          -DAPP_DESTINATION=${QUELLON_APP_DESTINATION} -DOUTPUT=${QUELLON_UPDATE_ARCHIVE}
          -P ${CMAKE_CURRENT_LIST_DIR}/update_archive.cmake
  COMMENT "Packing the update archive ${QUELLON_UPDATE_ARCHIVE}"
  VERBATIM)
add_dependencies(update-archive quellon-office-desktop quellon-office-desktop-shell
                 quellon-update-helper)

# The Debian package: the whole tree under /usr (`cmake --build <dir> --target package`, or cpack).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUELLON_APP_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quellon")
set(CPACK_PACKAGE_CONTACT "Quellon <desktop@quellon.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quellon Office desktop application")
set(CPACK_PACKAGE_DESCRIPTION "Opens the Quellon Office web application in its own window,
with notifications, a tray icon, quellon: links and self-update.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
# Install with DESTDIR and the final prefix, so that the paths written into the desktop entry and
# the D-Bus service are those of the installed system, not of CPack's staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://office.quellon.com/)
# The libraries (GTK, WebKitGTK, libcurl, ...) come from dpkg-shlibdeps; the programs the shell
# runs are named here: xdg-open for links, pkexec for updates of a root-owned installation, gdbus
# for the desktop entry's quit action.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, pkexec, libglib2.0-bin")
# Spell checking in Persian and English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "myspell-fa, hunspell-en-us")
# The package's executables record the installer kind "deb": the updater then installs the next
# signed package through dpkg, so the package database stays true. The build's own files, and with
# them the update archive, keep QUELLON_BUNDLE_TYPE.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/record_installer_kind.cmake)
set(CPACK_QUELLON_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_QUELLON_INSTALLER_KIND deb)
# The launcher reads no installer kind.
set(CPACK_QUELLON_KIND_FILES ${QUELLON_APP_DESTINATION}/quellon-office-desktop-shell
                             ${QUELLON_APP_DESTINATION}/quellon-update-helper)
include(CPack)
