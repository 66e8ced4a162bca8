# Runs as `cmake -P`: installs the library as this build does (LIBRARY_TYPE, shared by default) and
# as a static build does (the omcore_static_package component), then configures, builds and runs a
# consumer against each, both through find_package and through pkg-config.
file(REMOVE_RECURSE "${WORK_DIR}")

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

# Builds and runs the consumer against `prefix` both ways; `label` names the build folders.
function(check_consumers prefix label)
  # 1. find_package
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/${label}-cmake-consumer"
      -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} ${sanitize_flags})
  run(${CMAKE_COMMAND} --build "${WORK_DIR}/${label}-cmake-consumer")
  run("${WORK_DIR}/${label}-cmake-consumer/consumer" "${WORK_DIR}/${label}-cmake-data")

  # 2. pkg-config, the line the README shows (a shared library also needs its folder at run time)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
  execute_process(COMMAND pkg-config --cflags --libs OMCoreFramework RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know OMCoreFramework in ${prefix}: ${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${CXX} ${extra} "${SOURCE_DIR}/tests/install/consumer/main.cpp" -o "${WORK_DIR}/${label}-pkg-consumer" ${flags}
      "-Wl,-rpath,${prefix}/lib")
  run("${WORK_DIR}/${label}-pkg-consumer" "${WORK_DIR}/${label}-pkg-data")
endfunction()

# As this build installs it.
set(installed "${WORK_DIR}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${installed}")
check_installed_tree("${installed}")
check_consumers("${installed}" "${LIBRARY_TYPE}")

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
