# Runs as `cmake -P`: install, then configure, build and run a consumer both ways.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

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

set(sanitize_flags "")
if(SANITIZE)
  set(sanitize_flags "-DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE}" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE}")
endif()

# 1. find_package
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/cmake-consumer"
    -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} ${sanitize_flags})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-consumer")
run("${WORK_DIR}/cmake-consumer/consumer")

# 2. pkg-config
set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs OMCoreFramework RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know OMCoreFramework")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(extra "")
if(SANITIZE)
  set(extra "-fsanitize=${SANITIZE}")
endif()
run(${CXX} ${extra} "${SOURCE_DIR}/tests/install/consumer/main.cpp" -o "${WORK_DIR}/pkg-consumer" ${flags}
    "-Wl,-rpath,${prefix}/lib")
run("${WORK_DIR}/pkg-consumer")
