# CPack runs this before it packs the staged files (CPACK_PRE_BUILD_SCRIPTS): the executables in
# the package record the package's installer kind, CPACK_QUELLON_INSTALLER_KIND, in their section
# .quellon_installer_kind (16 bytes, padded with zeros), which the updater reads. The build's own
# files keep the build's default, so the same build also makes the directory archive.
foreach(_required CPACK_TEMPORARY_INSTALL_DIRECTORY CPACK_PACKAGING_INSTALL_PREFIX
                  CPACK_QUELLON_OBJCOPY CPACK_QUELLON_INSTALLER_KIND CPACK_QUELLON_KIND_FILES)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "record_installer_kind.cmake needs ${_required}")
  endif()
endforeach()
string(LENGTH "${CPACK_QUELLON_INSTALLER_KIND}" _length)
if(_length GREATER_EQUAL 16)
  message(FATAL_ERROR "installer kind ${CPACK_QUELLON_INSTALLER_KIND} does not fit in 16 bytes")
endif()

set(_section "${CPACK_TEMPORARY_INSTALL_DIRECTORY}.installer-kind")
file(WRITE "${_section}" "${CPACK_QUELLON_INSTALLER_KIND}")
execute_process(COMMAND truncate --size=16 "${_section}" COMMAND_ERROR_IS_FATAL ANY)
foreach(_file IN LISTS CPACK_QUELLON_KIND_FILES)
  set(_staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${_file}")
  if(NOT EXISTS "${_staged}")
    message(FATAL_ERROR "${_file} is not among the staged files (${_staged})")
  endif()
  execute_process(
    COMMAND "${CPACK_QUELLON_OBJCOPY}" --update-section .quellon_installer_kind=${_section}
            "${_staged}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE "${_section}")
