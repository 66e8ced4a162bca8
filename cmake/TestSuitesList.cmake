# Read by ctest (through a test program's <target>_suites_include.cmake, see TestSuites.cmake): lists
# the program's GoogleTest suites when the program or this script is newer than the list, and adds
# one test per suite. A suite's test fails on any exit status but 0 and the skip status: what the
# program prints decides nothing (GoogleTest prints "[  PASSED  ] 0 tests." for a suite whose every
# case failed as well as for one whose every case skipped).
if(NOT EXISTS "${omcore_suites_program}")
  # Not built: one test that fails and says so.
  add_test("${omcore_suites_target}_NOT_BUILT" "${omcore_suites_target}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${omcore_suites_list}" OR "${omcore_suites_program}" IS_NEWER_THAN "${omcore_suites_list}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${omcore_suites_list}")
  execute_process(COMMAND "${omcore_suites_program}" --gtest_list_tests
    WORKING_DIRECTORY "${omcore_suites_directory}"
    TIMEOUT 120
    RESULT_VARIABLE status
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${omcore_suites_program} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
  endif()
  # A suite's line is its name and a dot (a typed suite's is followed by "  # TypeParam = …"); its
  # cases follow, indented.
  string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suite_lines "${listing}")
  set(content "")
  foreach(line IN LISTS suite_lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    string(APPEND content
      "add_test([==[${suite}]==] [==[${omcore_suites_program}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES TIMEOUT ${omcore_suites_timeout}"
      " WORKING_DIRECTORY [==[${omcore_suites_directory}]==]"
      " SKIP_RETURN_CODE ${omcore_suites_skipped_status})\n")
  endforeach()
  if(content STREQUAL "")
    message(FATAL_ERROR "${omcore_suites_program} lists no test suite:\n${listing}")
  endif()
  file(WRITE "${omcore_suites_list}" "${content}")
endif()
include("${omcore_suites_list}")
