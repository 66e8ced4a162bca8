# Runs as `cmake -P`: installs the library as this build does (LIBRARY_TYPE, shared by default) and
# as a static build does (the omcore_static_package component), then configures, builds and runs a
# consumer against each, both through find_package and through pkg-config, with every warning an
# error. Every installed header is compiled, warnings as errors, by each of HEADER_COMPILERS, and a
# clang++ host is built and run against the build's own package.
file(REMOVE_RECURSE "${WORK_DIR}")
# The distribution's default compilers (Debian 12: g++ 12 and clang 14), the oldest a host is
# expected to have.
set(HEADER_COMPILERS g++ clang++)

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

# Every installed header, all in one translation unit, compiled by each compiler with the warnings
# a strict host turns on. The headers come in through -I, as pkg-config gives them, so their
# warnings are not hidden as a system folder's would be.
function(check_headers_compile prefix)
  file(GLOB_RECURSE headers RELATIVE "${prefix}/include" "${prefix}/include/omcore/*.h")
  list(SORT headers)
  set(source "")
  foreach(h ${headers})
    string(APPEND source "#include \"${h}\"\n")
  endforeach()
  file(WRITE "${WORK_DIR}/all_headers.cpp" "${source}")
  foreach(compiler ${HEADER_COMPILERS})
    find_program(found_compiler NAMES ${compiler} NO_CACHE)
    if(NOT found_compiler)
      message(FATAL_ERROR "${compiler} is missing: scripts/setup installs it")
    endif()
    run(${found_compiler} -std=c++20 -Wall -Wextra -Werror -fsyntax-only "-I${prefix}/include"
        "${WORK_DIR}/all_headers.cpp")
    unset(found_compiler)
  endforeach()
endfunction()

# Configures, builds and runs the CMake consumer (and its whole-archive twin, which it makes for a
# static library); ARGN adds cache settings.
function(check_cmake_consumer prefix label compiler)
  set(dir "${WORK_DIR}/${label}-cmake-consumer")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${dir}"
      -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${compiler} -DCMAKE_PREFIX_PATH=${prefix} ${ARGN})
  run(${CMAKE_COMMAND} --build "${dir}")
  run("${dir}/consumer" "${WORK_DIR}/${label}-cmake-data")
  if(EXISTS "${dir}/consumer_whole")
    run("${dir}/consumer_whole" "${WORK_DIR}/${label}-cmake-whole-data")
  endif()
endfunction()

# Builds and runs the consumer against `prefix` both ways; `label` names the build folders. For a
# static library, the pkg-config host is also linked with every object of the archive, as the
# CMake one is.
function(check_consumers prefix label)
  # 1. find_package
  check_cmake_consumer("${prefix}" "${label}" "${CXX}" ${sanitize_flags})

  # 2. pkg-config, the line the README shows (a shared library also needs its folder at run time)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
  execute_process(COMMAND pkg-config --cflags --libs OMCoreFramework RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know OMCoreFramework in ${prefix}: ${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(object "${WORK_DIR}/${label}-pkg-consumer.o")
  run(${CXX} ${extra} -Wall -Wextra -Werror -c "${SOURCE_DIR}/tests/install/consumer/main.cpp" -o "${object}" ${flags})
  run(${CXX} ${extra} "${object}" -o "${WORK_DIR}/${label}-pkg-consumer" ${flags} "-Wl,-rpath,${prefix}/lib")
  run("${WORK_DIR}/${label}-pkg-consumer" "${WORK_DIR}/${label}-pkg-data")
  if(EXISTS "${prefix}/lib/libOMCoreFramework.a")
    list(TRANSFORM flags REPLACE "^-lOMCoreFramework$" "-Wl,--whole-archive;-lOMCoreFramework;-Wl,--no-whole-archive")
    run(${CXX} ${extra} "${object}" -o "${WORK_DIR}/${label}-pkg-whole-consumer" ${flags})
    run("${WORK_DIR}/${label}-pkg-whole-consumer" "${WORK_DIR}/${label}-pkg-whole-data")
  endif()
endfunction()

# As this build installs it.
set(installed "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${installed}")
check_installed_tree("${installed}")
check_headers_compile("${installed}")
check_consumers("${installed}" "${LIBRARY_TYPE}")
# A host built by clang links the g++-built library: the headers hold inline code and templates
# that clang compiles itself. The sanitizers' runtimes of two compilers do not mix in one program,
# so a sanitizer build checks clang's side by the header compile alone.
if(NOT SANITIZE)
  find_program(clang_compiler NAMES clang++ NO_CACHE REQUIRED)
  check_cmake_consumer("${installed}" "clang" "${clang_compiler}")
endif()

# As a static build installs it: the same tree with the archive, its targets and its pkg-config
# file in place of the shared library's.
set(static "${WORK_DIR}/static-prefix")
run(${CMAKE_COMMAND} --build "${BUILD_DIR}" --target omcore_static_package)
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${static}")
file(GLOB shared_parts "${static}/lib/libOMCoreFramework.so*" "${static}/lib/cmake/OMCoreFramework/OMCoreFrameworkTargets*.cmake"
     "${static}/lib/pkgconfig/OMCoreFramework.pc")
file(REMOVE ${shared_parts})
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${static}" --component omcore_static_package)
check_installed_tree("${static}")
if(NOT EXISTS "${static}/lib/libOMCoreFramework.a")
  message(FATAL_ERROR "the static install has no libOMCoreFramework.a")
endif()
check_consumers("${static}" "static")

# Every check passed: the two prefixes and the hosts take hundreds of megabytes (a sanitizer
# build's static hosts most), so they go. A failed check stops above and leaves them to look at.
file(REMOVE_RECURSE "${WORK_DIR}")
