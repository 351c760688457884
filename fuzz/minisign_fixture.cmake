# The signature fuzz target's fixture, made with the real minisign tool: the public key of a fresh
# key pair, a message signed with it (pre-hashed and legacy), a signature by a second key, and
# the seed files drawn from them. The secret keys are deleted once they have signed.
#   cmake -D MINISIGN=<tool> -D FIXTURE=<dir> -D SEEDS=<dir> -P minisign_fixture.cmake
file(REMOVE_RECURSE "${FIXTURE}" "${SEEDS}")
file(MAKE_DIRECTORY "${FIXTURE}" "${SEEDS}")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${FIXTURE}" RESULT_VARIABLE status
                  OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "minisign fixture: ${ARGN} failed (${status})")
  endif()
endfunction()

file(WRITE "${FIXTURE}/message" "update archive bytes of version 0.1.6\n")
run("${MINISIGN}" -G -W -p key.pub -s key.sec)
run("${MINISIGN}" -G -W -p other.pub -s other.sec)
run("${MINISIGN}" -S -s key.sec -m message -x prehashed.minisig
    -t "timestamp:1700000000\tversion:0.1.6")
run("${MINISIGN}" -S -l -s key.sec -m message -x legacy.minisig -t "version:v0.1.6")
run("${MINISIGN}" -S -s other.sec -m message -x other.minisig -t "version:0.1.6")
file(REMOVE "${FIXTURE}/key.sec" "${FIXTURE}/other.sec")

foreach(name key.pub other.pub prehashed.minisig legacy.minisig other.minisig)
  file(COPY "${FIXTURE}/${name}" DESTINATION "${SEEDS}")
endforeach()
