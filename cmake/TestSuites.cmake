# ctest runs each GoogleTest suite of a test program as one test, in one process: the program is
# started once per suite (some 730), not once per test case (some 3,600). Starting a test program
# loads some sixty shared libraries and the library's threads; at one process per case that was
# most of ctest's CPU time, three times what the cases themselves took.
#
# The suites are listed when ctest starts (and again only after the program was rebuilt), as
# GoogleTest's own discovery does in its PRE_TEST mode, so the build does not wait for the listing.
# A suite's test carries the suite's name (`Promise`, `Cases/URLComponentsParseTable`); to run one
# case, run the program with --gtest_filter. A suite none of whose cases ran (each skipped, as the
# child halves of the crash tests are when started alone) shows as skipped.
set(OMCORE_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake")

# omcore_add_test_suites(<target> TIMEOUT <seconds>)
function(omcore_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  if(NOT arg_TIMEOUT)
    message(FATAL_ERROR "omcore_add_test_suites(${target}) needs a TIMEOUT")
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(omcore_suites_program [==[$<TARGET_FILE:${target}>]==])
set(omcore_suites_target [==[${target}]==])
set(omcore_suites_list [==[${base}_list.cmake]==])
set(omcore_suites_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(omcore_suites_timeout ${arg_TIMEOUT})
include([==[${OMCORE_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
