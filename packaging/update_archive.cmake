# cmake -DBUILD_DIR=<build tree> -DAPP_DESTINATION=<lib/...> -DOUTPUT=<file.tar.gz>
#       [-DCOMPONENT=<install component>] -P update_archive.cmake
#
# Stages install component COMPONENT, by default "app" (the application directory, stripped), and
# packs it as a gzip-compressed tar whose one top folder is that directory: exactly what the
# updater puts in place of the installed application directory. Entries are sorted and owned by
# 0:0: the builder's own user ids do not travel with the archive.
foreach(_required BUILD_DIR APP_DESTINATION OUTPUT)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "update_archive.cmake needs -D${_required}=...")
  endif()
endforeach()
if(NOT DEFINED COMPONENT)
  set(COMPONENT app)
endif()
get_filename_component(OUTPUT "${OUTPUT}" ABSOLUTE)
set(_stage "${OUTPUT}.stage")
file(REMOVE_RECURSE "${_stage}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component "${COMPONENT}"
          --prefix "${_stage}" --strip
  OUTPUT_QUIET
  RESULT_VARIABLE _installed)
if(NOT _installed EQUAL 0)
  message(FATAL_ERROR "Installing the application directory into ${_stage} failed")
endif()

get_filename_component(_app_parent "${_stage}/${APP_DESTINATION}" DIRECTORY)
get_filename_component(_app_name "${APP_DESTINATION}" NAME)
get_filename_component(_output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${_output_dir}")
execute_process(
  COMMAND tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          --directory "${_app_parent}" "${_app_name}"
  COMMAND gzip -9 --no-name
  OUTPUT_FILE "${OUTPUT}.part"
  RESULTS_VARIABLE _packed)
if(NOT _packed STREQUAL "0;0")
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "Packing ${OUTPUT} failed (tar, gzip: ${_packed})")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
file(REMOVE_RECURSE "${_stage}")
message(STATUS "Update archive: ${OUTPUT}")
