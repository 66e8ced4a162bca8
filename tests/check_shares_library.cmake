# Fails unless every program of PROGRAMS (a list) loads the shared library LIBRARY (its file name):
# a program that links a static copy of the library does not.
get_filename_component(name "${LIBRARY}" NAME)
string(REGEX REPLACE "\\.so.*$" ".so" stem "${name}")
foreach(program ${PROGRAMS})
  execute_process(COMMAND readelf -d "${program}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${program} failed (${status})")
  endif()
  if(NOT dynamic MATCHES "NEEDED[^\n]*\\[${stem}")
    message(FATAL_ERROR "${program} does not load ${stem}: it holds its own copy of the library")
  endif()
  message(STATUS "${program} loads ${stem}")
endforeach()
