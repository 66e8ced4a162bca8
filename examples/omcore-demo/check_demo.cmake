# Runs the demo program once and checks its exit status and output.
#   -DDEMO=<program> -DARGS=<;-list> -DEXPECT_SUCCESS=ON|OFF
#   -DOUTPUT_MATCHES=<;-list of regexes the standard output must match>
#   -DERROR_MATCHES=<;-list of regexes the error output must match>
execute_process(COMMAND ${DEMO} ${ARGS}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 240)
message(STATUS "exit status: ${status}")
message(STATUS "output:\n${output}")
message(STATUS "errors:\n${errors}")
if(EXPECT_SUCCESS AND NOT status EQUAL 0)
  message(FATAL_ERROR "the demo failed (${status}) where it should succeed")
endif()
if(NOT EXPECT_SUCCESS AND (status EQUAL 0 OR NOT status MATCHES "^[0-9]+$"))
  message(FATAL_ERROR "the demo should exit with a non-zero status, got '${status}'")
endif()
foreach(pattern IN LISTS OUTPUT_MATCHES)
  if(NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "the output does not match '${pattern}'")
  endif()
endforeach()
foreach(pattern IN LISTS ERROR_MATCHES)
  if(NOT errors MATCHES "${pattern}")
    message(FATAL_ERROR "the error output does not match '${pattern}'")
  endif()
endforeach()
