# The publisher's public key (PEM) that update packages must be signed with, into
# ORVO_UPDATE_PUBLIC_KEY_PEM; without one, no downloaded package is accepted.
#
# A build to ship gives the publisher's key as ORVO_UPDATE_PUBLIC_KEY_FILE. Test and demo
# builds (scripts/test, scripts/demo) turn on ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY instead:
# the emulator's key, whose private half is in this repository, so anyone can sign a package
# such a build installs. Configure says so on every run while it is on.
set(ORVO_UPDATE_PUBLIC_KEY_FILE "" CACHE FILEPATH "PEM public key of the publisher that signs update packages")
option(ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY
  "For tests and the demo only, never for a build to ship: trust the emulator's update signing key" OFF)
set(ORVO_TEST_UPDATE_KEY_FILE ${CMAKE_CURRENT_LIST_DIR}/../emulator/fixtures/update-signing/public.pem)

set(ORVO_UPDATE_PUBLIC_KEY_PEM "")
if(ORVO_UPDATE_PUBLIC_KEY_FILE)
  file(READ ${ORVO_UPDATE_PUBLIC_KEY_FILE} _orvo_given_key)
  file(READ ${ORVO_TEST_UPDATE_KEY_FILE} _orvo_test_key)
  string(STRIP "${_orvo_given_key}" _orvo_given_key)
  string(STRIP "${_orvo_test_key}" _orvo_test_key)
  if(_orvo_given_key STREQUAL _orvo_test_key)
    # The test key is never kept as the publisher's: it stays trusted only behind the option named for tests.
    message(WARNING "ORVO_UPDATE_PUBLIC_KEY_FILE names the emulator's test key; taken as "
      "-DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=ON, and ORVO_UPDATE_PUBLIC_KEY_FILE is cleared.")
    set(ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY ON CACHE BOOL "" FORCE)
    set(ORVO_UPDATE_PUBLIC_KEY_FILE "" CACHE FILEPATH "" FORCE)
  elseif(ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY)
    message(FATAL_ERROR "Both ORVO_UPDATE_PUBLIC_KEY_FILE and ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY are given: "
      "a build trusts one update signing key; turn the test option off for a build to ship.")
  else()
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVO_UPDATE_PUBLIC_KEY_FILE})
    set(ORVO_UPDATE_PUBLIC_KEY_PEM "${_orvo_given_key}")
    message(STATUS "Update packages: signed by the key of ${ORVO_UPDATE_PUBLIC_KEY_FILE}")
  endif()
endif()

if(ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVO_TEST_UPDATE_KEY_FILE})
  file(READ ${ORVO_TEST_UPDATE_KEY_FILE} ORVO_UPDATE_PUBLIC_KEY_PEM)
  string(STRIP "${ORVO_UPDATE_PUBLIC_KEY_PEM}" ORVO_UPDATE_PUBLIC_KEY_PEM)
  message(WARNING "THIS BUILD TRUSTS THE EMULATOR'S TEST UPDATE KEY, whose private half is public in this repository: "
    "anyone can sign an update package it installs. It is for tests and the demo only; never ship it. "
    "Configure with -DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=OFF to drop it.")
elseif(NOT ORVO_UPDATE_PUBLIC_KEY_PEM)
  message(STATUS "Update packages: no signing key given (ORVO_UPDATE_PUBLIC_KEY_FILE); no downloaded package is accepted")
endif()
