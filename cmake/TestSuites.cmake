# ctest runs each GoogleTest suite of a test program as one test, in one process: the program is
# started once per suite (some 730), not once per test case (some 3,600). Starting a test program
# loads some sixty shared libraries and the library's threads; at one process per case that was
# most of ctest's CPU time, three times what the cases themselves took.
#
# The suites are listed when ctest starts (and again only after the program was rebuilt), as
# GoogleTest's own discovery does in its PRE_TEST mode, so the build does not wait for the listing.
# A suite's test carries the suite's name (`Promise`, `Cases/URLComponentsParseTable`); to run one
# case, run the program with --gtest_filter.
#
# A suite's outcome is its program's exit status, never its output: every test program has the
# main of testing/TestMain.cpp, which exits 1 when anything failed and OMCORE_TESTS_SKIPPED_STATUS
# when nothing failed and every selected case skipped itself (the child halves of the crash tests,
# started alone); ctest shows the latter as skipped. tests/check_suite_outcomes.cmake proves both
# ways on a program of its own, and scripts/test fails on a skipped suite that tests/child-suites.txt
# does not name.
set(OMCORE_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake")
set(OMCORE_TESTS_SKIPPED_STATUS 77)

# The main of every test program.
add_library(omcore_test_main OBJECT ${PROJECT_SOURCE_DIR}/testing/TestMain.cpp)
target_compile_definitions(omcore_test_main PRIVATE OMCORE_TESTS_SKIPPED_STATUS=${OMCORE_TESTS_SKIPPED_STATUS})
target_compile_options(omcore_test_main PRIVATE -Wall -Wextra)
target_link_libraries(omcore_test_main PUBLIC GTest::gmock)

# omcore_test_suites_include(<variable> <target>): the file ctest includes to list <target>'s suites.
function(omcore_test_suites_include variable target)
  get_target_property(folder ${target} BINARY_DIR)
  set(${variable} "${folder}/${target}_suites_include.cmake" PARENT_SCOPE)
endfunction()

# omcore_add_test_suites(<target> TIMEOUT <seconds> [ONLY_FOR_CHECKS]): links the tests' main into
# <target> and has ctest run each of its suites as one test, with a limit of <seconds> for the
# whole suite. With ONLY_FOR_CHECKS the suites are listed only by a check that includes the file
# omcore_test_suites_include names, not by this build's ctest.
function(omcore_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ONLY_FOR_CHECKS" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "omcore_add_test_suites(${target}) needs a TIMEOUT")
  endif()
  target_link_libraries(${target} PRIVATE omcore_test_main)
  omcore_test_suites_include(include_file ${target})
  string(REGEX REPLACE "_include\\.cmake$" "" base "${include_file}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(omcore_suites_program [==[$<TARGET_FILE:${target}>]==])
set(omcore_suites_target [==[${target}]==])
set(omcore_suites_list [==[${base}_list.cmake]==])
set(omcore_suites_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(omcore_suites_timeout ${arg_TIMEOUT})
set(omcore_suites_skipped_status ${OMCORE_TESTS_SKIPPED_STATUS})
include([==[${OMCORE_TEST_SUITES_SCRIPT}]==])
")
  if(NOT arg_ONLY_FOR_CHECKS)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  endif()
endfunction()
