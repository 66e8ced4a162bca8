# The install check's steps after the install, one test each (tests/CMakeLists.txt), and the list
# check_install.cmake's clean step compares with the marks the steps that passed left. Each entry is
# "<kind>|<compiler>|<label>"; <kind> is headers, cmake-consumer (through find_package) or
# pkg-consumer (through pkg-config). Needs CXX, SANITIZE and
# LIBRARY_TYPE (the library's target type in this build).
#
# Every installed header is compiled by the distribution's default compilers (Debian 12: g++ 12
# and clang 14), the oldest a host is expected to have. A host built by clang links the g++-built
# library: the headers hold inline code and templates that clang compiles itself. The sanitizers'
# runtimes of two compilers do not mix in one program, so a sanitizer build builds its hosts with
# its own compiler only and checks clang's side by the header compile alone.
set(INSTALL_CHECK_STEPS "")
foreach(install_check_compiler g++ clang++)
  list(APPEND INSTALL_CHECK_STEPS "headers|${install_check_compiler}|")
endforeach()
set(install_check_host_compilers "${CXX}")
if(NOT SANITIZE)
  list(APPEND install_check_host_compilers clang++)
endif()
foreach(install_check_label "${LIBRARY_TYPE}" static)
  foreach(install_check_compiler ${install_check_host_compilers})
    foreach(install_check_way cmake pkg)
      list(APPEND INSTALL_CHECK_STEPS
        "${install_check_way}-consumer|${install_check_compiler}|${install_check_label}")
    endforeach()
  endforeach()
endforeach()

# The name of a step's mark (and of its test): kind, label and the compiler's file name.
function(install_check_step_name variable kind compiler label)
  get_filename_component(name "${compiler}" NAME)
  if(label)
    set(${variable} "${kind}-${label}-${name}" PARENT_SCOPE)
  else()
    set(${variable} "${kind}-${name}" PARENT_SCOPE)
  endif()
endfunction()

# Splits an entry of INSTALL_CHECK_STEPS into its kind, compiler and label.
macro(install_check_step_parts step kind compiler label)
  string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" install_check_matched "${step}")
  set(${kind} "${CMAKE_MATCH_1}")
  set(${compiler} "${CMAKE_MATCH_2}")
  set(${label} "${CMAKE_MATCH_3}")
endmacro()
