# Proves that ctest reports a test suite's outcome from its program's exit status, whatever the
# program prints: a suite whose cases fail comes out failed and fails ctest; a suite whose cases
# all skip comes out skipped; one case skipped and one failed comes out failed. The probe
# (suite_outcome_probe.cpp) is listed by the same script as every test program, from the file
# INCLUDE_FILE, in a ctest folder of its own.
#   cmake -DINCLUDE_FILE=... -DCTEST=... -DWORK_DIR=... -P check_suite_outcomes.cmake
foreach(variable INCLUDE_FILE CTEST WORK_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "check_suite_outcomes: ${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/CTestTestfile.cmake" "include([==[${INCLUDE_FILE}]==])\n")

set(problems "")
# outcome asked | ctest's exit status (0 or nonzero) | the word ctest gives the suite
foreach(row "pass|0|Passed" "fail|nonzero|Failed" "skip|0|Skipped" "skip-and-fail|nonzero|Failed"
            "crash|nonzero|Subprocess aborted")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 outcome)
  list(GET row 1 want_status)
  list(GET row 2 want_word)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env OMCORE_SUITE_OUTCOME_ON_PURPOSE=${outcome}
            ${CTEST} --test-dir "${WORK_DIR}" --output-on-failure
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  # ctest's line for the test: "1/1 Test #1: SuiteOutcomeOnPurpose ....   Passed    0.01 sec"
  string(REGEX MATCH "Test +#[0-9]+: SuiteOutcomeOnPurpose [^\n]*" line "${output}")
  set(wrong "")
  if(want_status STREQUAL "0" AND NOT status EQUAL 0)
    set(wrong "ctest exited ${status}, wanted 0")
  elseif(want_status STREQUAL "nonzero" AND status EQUAL 0)
    set(wrong "ctest exited 0, wanted a failure")
  endif()
  if(NOT line MATCHES "${want_word}")
    string(APPEND wrong " the suite's line is \"${line}\", wanted \"${want_word}\"")
  endif()
  foreach(other Passed Failed Skipped "Subprocess aborted")
    if(NOT other STREQUAL want_word AND line MATCHES "${other}")
      string(APPEND wrong " the suite came out ${other}")
    endif()
  endforeach()
  if(wrong)
    string(APPEND problems "asked to ${outcome}:${wrong}\n--- ctest said:\n${output}\n")
  else()
    message(STATUS "asked to ${outcome}: ctest exited ${status}, ${line}")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "ctest does not report a suite's outcome from its exit status:\n${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
