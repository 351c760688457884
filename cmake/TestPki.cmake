# Development builds that test the update path end to end: a throw-away certificate authority, a
# server certificate for localhost and 127.0.0.1, and a minisign key pair, made once in the build
# directory and reused by later configures. The build's update settings then point at a local
# HTTPS server that trusts only this authority and accept only this key. Nothing here is committed.
if(NOT QUELLON_DEVELOPMENT)
  message(FATAL_ERROR "QUELLON_TEST_PKI needs QUELLON_DEVELOPMENT: release builds keep the product key")
endif()

find_program(QUELLON_OPENSSL_PROGRAM openssl REQUIRED)
find_program(QUELLON_MINISIGN_PROGRAM minisign REQUIRED)

set(QUELLON_TEST_PKI_DIR "${CMAKE_BINARY_DIR}/test-pki")
set(QUELLON_TEST_CA_CERT "${QUELLON_TEST_PKI_DIR}/ca.pem")
set(QUELLON_TEST_SERVER_CERT "${QUELLON_TEST_PKI_DIR}/server.pem")
set(QUELLON_TEST_SERVER_KEY "${QUELLON_TEST_PKI_DIR}/server.key")
set(QUELLON_TEST_UPDATER_PUBLIC_KEY "${QUELLON_TEST_PKI_DIR}/updater.pub")
set(QUELLON_TEST_UPDATER_SECRET_KEY "${QUELLON_TEST_PKI_DIR}/updater.key")

function(_quellon_pki_run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${QUELLON_TEST_PKI_DIR}"
                  RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err INPUT_FILE /dev/null)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "test PKI: ${ARGN} failed: ${_err}")
  endif()
endfunction()

set(_pki_files ${QUELLON_TEST_CA_CERT} ${QUELLON_TEST_SERVER_CERT} ${QUELLON_TEST_SERVER_KEY}
               ${QUELLON_TEST_UPDATER_PUBLIC_KEY} ${QUELLON_TEST_UPDATER_SECRET_KEY})
set(_pki_complete TRUE)
foreach(_file ${_pki_files})
  if(NOT EXISTS "${_file}")
    set(_pki_complete FALSE)
  endif()
endforeach()

if(NOT _pki_complete)
  message(STATUS "Generating the test PKI and update signing key in ${QUELLON_TEST_PKI_DIR}")
  file(REMOVE_RECURSE "${QUELLON_TEST_PKI_DIR}")
  file(MAKE_DIRECTORY "${QUELLON_TEST_PKI_DIR}")
  set(_ec -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  _quellon_pki_run(${QUELLON_OPENSSL_PROGRAM} req -x509 ${_ec} -days 3650
                   -subj "/CN=Quellon Development Test CA"
                   -addext "basicConstraints=critical,CA:TRUE"
                   -addext "keyUsage=critical,keyCertSign,cRLSign"
                   -keyout ca.key -out ca.pem)
  _quellon_pki_run(${QUELLON_OPENSSL_PROGRAM} req ${_ec} -subj "/CN=localhost"
                   -keyout server.key -out server.csr)
  file(WRITE "${QUELLON_TEST_PKI_DIR}/server.ext"
       "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
       "extendedKeyUsage=serverAuth\n"
       "basicConstraints=CA:FALSE\n")
  _quellon_pki_run(${QUELLON_OPENSSL_PROGRAM} x509 -req -days 3650 -in server.csr -CA ca.pem
                   -CAkey ca.key -CAcreateserial -extfile server.ext -out server.pem)
  # -W: no password, so tests can sign without a prompt.
  _quellon_pki_run(${QUELLON_MINISIGN_PROGRAM} -G -W -p updater.pub -s updater.key)
endif()

# CMake has no base64 of its own; openssl encodes the public-key file as it is.
execute_process(COMMAND ${QUELLON_OPENSSL_PROGRAM} base64 -A -in "${QUELLON_TEST_UPDATER_PUBLIC_KEY}"
                OUTPUT_VARIABLE _public_key_base64 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0 OR _public_key_base64 STREQUAL "")
  message(FATAL_ERROR "test PKI: could not encode ${QUELLON_TEST_UPDATER_PUBLIC_KEY}")
endif()

# Normal variables shadow the cache entries for the rest of this configure.
set(QUELLON_UPDATE_ENDPOINT "https://localhost:3443/c763722/desktop/office/stable/latest.json")
set(QUELLON_UPDATE_PUBKEY "${_public_key_base64}")
set(QUELLON_UPDATE_CA_FILE "${QUELLON_TEST_CA_CERT}")
