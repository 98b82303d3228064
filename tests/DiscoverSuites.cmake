# Run after a test binary is linked (tests/CMakeLists.txt): lists the binary's
# cases and writes one ctest test per test suite, "<Suite>.*", which runs the
# suite's cases in one process. One process per case spent about 0.2 s of
# start-up (the dynamic loader relocating a few hundred libraries) for each
# of some three thousand cases, a third of the whole run on a two-core
# machine. The cases of a suite share that process as they do in a whole-
# binary run (docs/TESTING.md): each sets up and restores what it touches.
#
# Inputs (-D): TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_TARGET, TEST_TIMEOUT,
# CTEST_FILE (the file to write), and TEST_ENVIRONMENT (one NAME=value).
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${status}):\n"
                      "${listing}\n${listing_errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends with its dot; a typed
  # or parameterised suite's line carries a "# ..." comment after it.
  if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_" AND NOT suite IN_LIST suites)
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  set(name "${suite}.*")
  string(APPEND content
    "add_test([=[${name}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${name}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${TEST_WORKING_DIR}\" "
    "TIMEOUT ${TEST_TIMEOUT} ENVIRONMENT [=[${TEST_ENVIRONMENT}]=])\n")
endforeach()
list(TRANSFORM suites APPEND ".*")
set(names "")
foreach(name IN LISTS suites)
  string(APPEND names " [=[${name}]=]")
endforeach()
string(APPEND content "set(${TEST_TARGET}_TESTS${names})\n")
file(WRITE "${CTEST_FILE}" "${content}")
