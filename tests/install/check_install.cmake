# Runs as `cmake -P`, one step per test (tests/CMakeLists.txt): installs the library as this build
# does (LIBRARY_TYPE, shared by default) and as a static build does (the omcore_static_package
# component), then configures, builds and runs a consumer against each, both through find_package
# and through pkg-config, with every warning an error, built by each host compiler. Each consumer
# makes a real request to the sample platform (SERVER_URL, with the CA in CA_FILE: check_install.sh
# starts it) and prints what it got. Every installed header is compiled, warnings as errors, by each
# compiler, and the object it makes must define no data of its own (see check_headers_compile).
#
# STEP says what this run does:
#   install        both prefixes, checked (first, the other steps' fixture; removes an earlier
#                  WORK_DIR)
#   headers        every installed header compiled by COMPILER, and the README's form-host excerpt
#                  with the wait the example hosts share (see check_readme_excerpt_compiles)
#   cmake-consumer the find_package consumer of the prefix LABEL (this build's type, or static)
#                  built by COMPILER
#   pkg-consumer   the same through pkg-config
#   clean          removes WORK_DIR once every step of InstallCheckSteps.cmake has passed (each
#                  leaves its mark): the two prefixes and the hosts take hundreds of megabytes (a
#                  sanitizer build's static hosts most); a failed step leaves them to look at

include("${CMAKE_CURRENT_LIST_DIR}/InstallCheckSteps.cmake")
if(STEP MATCHES "-consumer$")
  foreach(required SERVER_URL CA_FILE)
    if(NOT ${required})
      message(FATAL_ERROR "${required} is not set: run the consumers through check_install.sh")
    endif()
  endforeach()
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

set(sanitize_flags "")
set(extra "")
if(SANITIZE)
  set(sanitize_flags "-DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE}" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE}")
  set(extra "-fsanitize=${SANITIZE}")
endif()

function(check_installed_tree prefix)
  foreach(f include/omcore/platform/Error.h include/omcore/platform/BuildInfo.h
            lib/cmake/OMCoreFramework/OMCoreFrameworkConfig.cmake lib/pkgconfig/OMCoreFramework.pc)
    if(NOT EXISTS "${prefix}/${f}")
      message(FATAL_ERROR "install is missing ${f}")
    endif()
  endforeach()
  # Headers for the library's own use (internal/ folders) and test headers are not installed.
  file(GLOB_RECURSE installed_headers RELATIVE "${prefix}/include" "${prefix}/include/*")
  foreach(f ${installed_headers})
    if(f MATCHES "(^|/)internal/" OR f MATCHES "_test\\.h$")
      message(FATAL_ERROR "install carries a header that is not for hosts: ${f}")
    endif()
  endforeach()
endfunction()

# The umbrella header brings a host every header the install gives it: scripts/check-includes keeps
# it so in the source tree, and this compares it with what the install really put in the prefix.
function(check_umbrella_header prefix)
  set(umbrella "omcore/OMCoreFramework.h")
  file(STRINGS "${prefix}/include/${umbrella}" lines REGEX "^#include \"omcore/")
  set(included "")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
    list(APPEND included "${header}")
  endforeach()
  file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/omcore/*.h")
  list(REMOVE_ITEM headers "${umbrella}")
  set(missing "")
  foreach(h ${headers})
    list(FIND included "${h}" at)
    if(at EQUAL -1)
      list(APPEND missing "${h}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "the umbrella header ${umbrella} leaves out installed headers:\n  ${names}")
  endif()
endfunction()

# The path of the compiler named NAME into VARIABLE; the check fails when it is not installed.
function(find_host_compiler variable name)
  find_program(install_check_compiler_path NAMES ${name} NO_CACHE)
  if(NOT install_check_compiler_path)
    message(FATAL_ERROR "${name} is missing: scripts/setup installs it")
  endif()
  set(${variable} "${install_check_compiler_path}" PARENT_SCOPE)
endfunction()

# Every installed header, all in one translation unit, compiled by each compiler with the warnings
# a strict host turns on. The umbrella header comes first, so it is compiled on its own as a host
# includes it (the others then add nothing it lacks). The headers come in through -I, as pkg-config
# gives them, so their warnings are not hidden as a system folder's would be.
#
# The object must define no data: an object defined in a header (an inline variable, say) is
# emitted again by every host that includes it, the library's own references bind to the host's
# copy, and compilers disagree on whether it needs run-time initialisation, so a host built by
# another compiler than the library can leave that copy empty. Such objects are defined in the
# library instead.
function(check_headers_compile prefix compiler)
  file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/omcore/*.h")
  list(SORT headers)
  list(REMOVE_ITEM headers "omcore/OMCoreFramework.h")
  set(source "#include \"omcore/OMCoreFramework.h\"\n")
  foreach(h ${headers})
    string(APPEND source "#include \"${h}\"\n")
  endforeach()
  set(file "${WORK_DIR}/all_headers-${compiler}.cpp")
  file(WRITE "${file}" "${source}")
  find_host_compiler(found_compiler ${compiler})
  set(object "${WORK_DIR}/all_headers-${compiler}.o")
  run(${found_compiler} -std=c++20 -Wall -Wextra -Werror -c "-I${prefix}/include" "${file}" -o "${object}")
  check_defines_no_data("${object}" "${compiler}")
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/FencedBlock.cmake")
# The fenced block right after the line MARKER in the README, into VARIABLE.
function(readme_block variable marker)
  file(READ "${SOURCE_DIR}/README.md" readme)
  omcore_fenced_block(readme "${marker}" block)
  set(${variable} "${block}\n" PARENT_SCOPE)
endfunction()

# The README's form-host excerpt, after the wait the example hosts share and the lines each of them
# begins with, compiled by COMPILER against the installed headers alone, warnings as errors: a host
# that copies them needs nothing from the source tree. Both blocks are read from the README, so
# the check follows what it shows.
function(check_readme_excerpt_compiles prefix compiler)
  readme_block(wait "<!-- examples/host-start/HostStart.h [readme: await] -->")
  readme_block(host "<!-- examples/form-host/main.cpp [readme: form-host] -->")
  set(file "${WORK_DIR}/readme-form-host-${compiler}.cpp")
  file(WRITE "${file}" "${wait}\n#include <iostream>\n#include <string>\n\nusing namespace omcore;\n\n${host}")
  find_host_compiler(found_compiler ${compiler})
  run(${found_compiler} -std=c++20 -Wall -Wextra -Werror -c "-I${prefix}/include" "${file}"
      -o "${WORK_DIR}/readme-form-host-${compiler}.o")
endfunction()

# Fails when OBJECT defines data with external linkage (nm's B, D, G, R, S, V and unique u), other
# than the exception-handling personality reference every C++ object carries.
function(check_defines_no_data object label)
  execute_process(COMMAND nm -C --defined-only "${object}" RESULT_VARIABLE rc OUTPUT_VARIABLE listing
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}: ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(defined "")
  foreach(line ${lines})
    if(line MATCHES "^[0-9a-f]* [BDGRSVu] (.*)$")
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^DW\\.ref\\.")
        list(APPEND defined "${name}")
      endif()
    endif()
  endforeach()
  if(defined)
    list(JOIN defined "\n  " names)
    message(FATAL_ERROR "the installed headers define data in every host that includes them "
                        "(${label}); define it in the library instead:\n  ${names}")
  endif()
endfunction()

# Runs a consumer: its own checks, then one request to the sample platform; prints what it got.
function(run_consumer program data)
  execute_process(COMMAND "${program}" "${data}" "${SERVER_URL}" demo-token "${CA_FILE}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "workspace northwind")
    message(FATAL_ERROR "${program} failed (${rc}) against the sample platform:\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  string(REPLACE "\n" "; " out "${out}")
  message(STATUS "${program}: ${out}")
endfunction()

# Configures, builds and runs the CMake consumer (and its whole-archive twin, which it makes for a
# static library) with COMPILER; ARGN adds cache settings.
function(check_cmake_consumer prefix label compiler)
  set(dir "${WORK_DIR}/${label}-cmake-consumer")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${dir}"
      -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_PREFIX_PATH=${prefix} ${ARGN})
  run(${CMAKE_COMMAND} --build "${dir}")
  run_consumer("${dir}/consumer" "${WORK_DIR}/${label}-cmake-data")
  if(EXISTS "${dir}/consumer_whole")
    run_consumer("${dir}/consumer_whole" "${WORK_DIR}/${label}-cmake-whole-data")
  endif()
endfunction()

# pkg-config's answer to OPTION for OMCoreFramework (PKG_CONFIG_PATH names the prefix), as a list.
macro(pkg_config variable option)
  execute_process(COMMAND pkg-config ${option} OMCoreFramework RESULT_VARIABLE rc OUTPUT_VARIABLE ${variable}
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know OMCoreFramework in $ENV{PKG_CONFIG_PATH}: ${err}")
  endif()
  separate_arguments(${variable} UNIX_COMMAND "${${variable}}")
endmacro()

# Builds and runs the consumer against `prefix` one way (`way`: cmake, through find_package, or pkg,
# through pkg-config), with the compiler named `compiler_name`; `label` names the build folders.
# For a static library, the pkg-config host is also linked with every object of the archive, as
# the CMake one is.
function(check_consumer way prefix label compiler_name)
  find_host_compiler(compiler ${compiler_name})
  get_filename_component(name "${compiler}" NAME)
  set(host "${label}-${name}")
  if(way STREQUAL "cmake")
    check_cmake_consumer("${prefix}" "${host}" "${compiler}" ${sanitize_flags})
    return()
  endif()

  # The pkg-config line the README shows (a shared library also needs its folder at run time).
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
  pkg_config(cflags --cflags)
  pkg_config(libs --libs)
  set(object "${WORK_DIR}/${host}-pkg-consumer.o")
  run(${compiler} ${extra} -Wall -Wextra -Werror -c "${SOURCE_DIR}/tests/install/consumer/main.cpp" -o "${object}" ${cflags})
  run(${compiler} ${extra} "${object}" -o "${WORK_DIR}/${host}-pkg-consumer" ${libs} "-Wl,-rpath,${prefix}/lib")
  run_consumer("${WORK_DIR}/${host}-pkg-consumer" "${WORK_DIR}/${host}-pkg-data")
  if(EXISTS "${prefix}/lib/libOMCoreFramework.a")
    list(TRANSFORM libs REPLACE "^-lOMCoreFramework$" "-Wl,--whole-archive;-lOMCoreFramework;-Wl,--no-whole-archive")
    run(${compiler} ${extra} "${object}" -o "${WORK_DIR}/${host}-pkg-whole-consumer" ${libs})
    run_consumer("${WORK_DIR}/${host}-pkg-whole-consumer" "${WORK_DIR}/${host}-pkg-whole-data")
  endif()
endfunction()

set(shared_prefix "${WORK_DIR}/prefix")
set(static_prefix "${WORK_DIR}/static-prefix")

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${WORK_DIR}")
  # As this build installs it.
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${shared_prefix}")
  check_installed_tree("${shared_prefix}")
  check_umbrella_header("${shared_prefix}")

  # As a static build installs it: the same tree with the archive, its targets and its pkg-config
  # file in place of the shared library's.
  run(${CMAKE_COMMAND} --build "${BUILD_DIR}" --target omcore_static_package)
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${static_prefix}")
  file(GLOB shared_parts "${static_prefix}/lib/libOMCoreFramework.so*"
       "${static_prefix}/lib/cmake/OMCoreFramework/OMCoreFrameworkTargets*.cmake"
       "${static_prefix}/lib/pkgconfig/OMCoreFramework.pc")
  file(REMOVE ${shared_parts})
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${static_prefix}" --component omcore_static_package)
  check_installed_tree("${static_prefix}")
  if(NOT EXISTS "${static_prefix}/lib/libOMCoreFramework.a")
    message(FATAL_ERROR "the static install has no libOMCoreFramework.a")
  endif()
elseif(STEP STREQUAL "headers" OR STEP STREQUAL "cmake-consumer" OR STEP STREQUAL "pkg-consumer")
  if(STEP STREQUAL "headers")
    check_headers_compile("${shared_prefix}" "${COMPILER}")
    check_readme_excerpt_compiles("${shared_prefix}" "${COMPILER}")
  else()
    string(REGEX REPLACE "-consumer$" "" way "${STEP}")
    if(LABEL STREQUAL "static")
      check_consumer("${way}" "${static_prefix}" "static" "${COMPILER}")
    else()
      check_consumer("${way}" "${shared_prefix}" "${LABEL}" "${COMPILER}")
    endif()
  endif()
  install_check_step_name(mark "${STEP}" "${COMPILER}" "${LABEL}")
  file(WRITE "${WORK_DIR}/passed/${mark}" "")
elseif(STEP STREQUAL "clean")
  set(failed "")
  foreach(step ${INSTALL_CHECK_STEPS})
    install_check_step_parts("${step}" kind compiler label)
    install_check_step_name(mark "${kind}" "${compiler}" "${label}")
    if(NOT EXISTS "${WORK_DIR}/passed/${mark}")
      list(APPEND failed "${mark}")
    endif()
  endforeach()
  if(failed)
    message(STATUS "kept ${WORK_DIR}: these steps did not pass: ${failed}")
  else()
    file(REMOVE_RECURSE "${WORK_DIR}")
  endif()
else()
  message(FATAL_ERROR "STEP must be install, headers, cmake-consumer, pkg-consumer or clean, not '${STEP}'")
endif()
