# What keeps a clean build of everything small (see docs/architecture/build.md, "Build cost"):
#   - unity builds: each target compiles its .cpp files in large batches, one compiler run per
#     batch, so the templates every unit uses are instantiated and compiled once per batch, not
#     once per file;
#   - lld for the links, when it is installed;
#   - test code built with cheaper flags than the library (OMCORE_TEST_COMPILE_OPTIONS);
#   - ccache when it is installed, for the builds after the first;
#   - precompiled headers, one for the library and one shared by every test target, are an option
#     that is off: with batches this large they cost more than they save (below).

# The build type the tests run on: its compile flags are set before project(), in
# cmake/CheckBuildType.cmake.
set(CMAKE_EXE_LINKER_FLAGS_CHECK "" CACHE STRING "Linker flags of executables in the Check build type")
set(CMAKE_SHARED_LINKER_FLAGS_CHECK "" CACHE STRING "Linker flags of shared libraries in the Check build type")
mark_as_advanced(CMAKE_EXE_LINKER_FLAGS_CHECK CMAKE_SHARED_LINKER_FLAGS_CHECK)

option(OMCORE_USE_CCACHE "Compile through ccache when it is installed" ON)
option(OMCORE_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
# OMCORE_UNITY_BATCH_SIZE and OMCORE_PRECOMPILED_HEADERS, whose defaults changed.
include(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.cmake)
if(OMCORE_UNITY_BUILD)
  # Files of one target share a compiler run, so names at file scope in an anonymous namespace
  # must differ between the files of a target: shared test helpers live in testing/.
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${OMCORE_UNITY_BATCH_SIZE})
endif()

# Compiles run in a job pool sized from the memory this build may use and what one compile takes,
# so a machine with less memory than the compilers ninja would start need runs fewer at once
# rather than swapping. The memory is the machine's, or the container's limit where one is set
# (cgroup v2 memory.max, v1 memory.limit_in_bytes, on the build's own cgroup and its parents),
# less 1 GB for the links and everything else. A compile's peak grows with its batch: measured
# with batches of 32 (GCC 12, Check type), 1.5 GB for a library batch, 2.3 GB for the largest test
# batch of 32 files and 3.1 GB for the test batch whose files instantiate the most (the façade's),
# GCC's later garbage collection (below) included; a sanitizer adds half again. So a compile is
# given 768 MB + 80 MB a file of the batch, times 1.5 under a sanitizer.
function(omcore_usable_memory_mib variable)
  cmake_host_system_information(RESULT memory QUERY TOTAL_PHYSICAL_MEMORY)
  set(limit_files "")
  if(EXISTS /proc/self/cgroup)
    file(STRINGS /proc/self/cgroup groups)
    foreach(group IN LISTS groups)
      if(group MATCHES "^0::(.*)$")
        set(root /sys/fs/cgroup)
        set(file_name memory.max)
      elseif(group MATCHES "^[0-9]+:([^:]*,)?memory(,[^:]*)?:(.*)$")
        set(CMAKE_MATCH_1 "${CMAKE_MATCH_3}")
        set(root /sys/fs/cgroup/memory)
        set(file_name memory.limit_in_bytes)
      else()
        continue()
      endif()
      set(path "${CMAKE_MATCH_1}")
      while(TRUE)
        list(APPEND limit_files "${root}${path}/${file_name}")
        if(path STREQUAL "/" OR path STREQUAL "")
          break()
        endif()
        get_filename_component(path "${path}" DIRECTORY)
      endwhile()
    endforeach()
  endif()
  foreach(limit_file IN LISTS limit_files)
    if(EXISTS "${limit_file}")
      file(STRINGS "${limit_file}" limit LIMIT_COUNT 1)
      # "max" (v2) or a number near 2^63 (v1) when there is no limit; cmake's arithmetic is 64-bit.
      if(limit MATCHES "^[0-9]+$" AND limit LESS 9000000000000000000)
        math(EXPR limit_mib "${limit} / 1048576")
        if(limit_mib LESS memory)
          set(memory ${limit_mib})
        endif()
      endif()
    endif()
  endforeach()
  math(EXPR memory "${memory} - 1024")
  set(${variable} ${memory} PARENT_SCOPE)
endfunction()

if(CMAKE_GENERATOR MATCHES "Ninja")
  omcore_usable_memory_mib(omcore_memory_mib)
  set(omcore_files_per_compile 1)
  if(OMCORE_UNITY_BUILD)
    set(omcore_files_per_compile ${OMCORE_UNITY_BATCH_SIZE})
  endif()
  math(EXPR omcore_mib_per_compile "768 + 80 * ${omcore_files_per_compile}")
  if(OMCORE_SANITIZE)
    math(EXPR omcore_mib_per_compile "${omcore_mib_per_compile} * 3 / 2")
  endif()
  math(EXPR omcore_compile_jobs "${omcore_memory_mib} / ${omcore_mib_per_compile}")
  if(omcore_compile_jobs LESS 1)
    set(omcore_compile_jobs 1)
  endif()
  message(STATUS "Compiles at once: at most ${omcore_compile_jobs} (${omcore_memory_mib} MB to use, "
                 "${omcore_mib_per_compile} MB a compile)")
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS omcore_compile=${omcore_compile_jobs})
  set(CMAKE_JOB_POOL_COMPILE omcore_compile)
endif()
# GCC collects its garbage first when its heap reaches 128 MB and again each time it has doubled;
# a batch of 32 grows to 2-3 GB. Collecting first at 1 GB took 11% less CPU time on the largest
# test batch (six compiles side by side, three each way) for 12% more memory; the objects are the
# same.
add_compile_options($<$<COMPILE_LANG_AND_ID:CXX,GNU>:--param=ggc-min-heapsize=1048576>)
set(OMCORE_TEST_COMPILE_OPTIONS "-Og;-g1" CACHE STRING
    "Compile options of test code (test executables, the test library, the demo's tests), added after those of the build type")

# lld links the project's programs several times faster than the default linker: each test,
# replay and benchmark program takes most of the library's archive, and the default linker spent
# some 15 CPU-seconds on each of them (a third of a clean build's CPU time went to links).
# scripts/setup installs it; without it the compiler's default linker is used.
option(OMCORE_USE_LLD "Link with lld when it is installed" ON)
if(OMCORE_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" OMCORE_LINKER_LLD)
  if(OMCORE_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

find_program(CCACHE_PROGRAM ccache)
if(OMCORE_USE_CCACHE AND CCACHE_PROGRAM)
  # A translation unit that uses a precompiled header is cacheable only with these sloppinesses:
  # ccache cannot see macros or __TIME__ hidden in the header, and the header's .gch is always
  # newer than the start of the build. The precompiled header comes in through -include (that is
  # how CMake adds it), which ccache requires for GCC.
  set(OMCORE_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${OMCORE_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${OMCORE_CCACHE_LAUNCHER})
endif()

# The headers every library unit gets precompiled: the standard headers most of them use and the
# JSON library, which alone takes seconds to parse.
set(OMCORE_LIBRARY_PCH_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstring>
  <deque> <exception> <filesystem> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <tuple> <type_traits>
  <unordered_map> <utility> <variant> <vector>
  <nlohmann/json.hpp>)

# The test targets' precompiled header adds the test frameworks, and the library's most used
# platform headers (the promise and error types are templates every test instantiates).
set(OMCORE_TEST_PCH_HEADERS ${OMCORE_LIBRARY_PCH_HEADERS}
  <future> <iostream> <random> <regex>
  <gtest/gtest.h> <gmock/gmock.h>
  "${PROJECT_SOURCE_DIR}/omcore/platform/Data.h"
  "${PROJECT_SOURCE_DIR}/omcore/platform/Error.h"
  "${PROJECT_SOURCE_DIR}/omcore/platform/DispatchQueue.h"
  "${PROJECT_SOURCE_DIR}/omcore/platform/Promise.h"
  "${PROJECT_SOURCE_DIR}/omcore/platform/URLSession.h")

function(omcore_library_pch target)
  if(OMCORE_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${OMCORE_LIBRARY_PCH_HEADERS})
  endif()
endfunction()

# Test code: the cheaper flags and the test targets' shared precompiled header. The header is
# built once, by omcore_test_pch; every other test target reuses it, which needs the same compile
# flags everywhere (GCC ignores, with a warning, a header built with other flags). So every test
# target is built without -fPIC/-fPIE of its own: all of them get the compiler's default.
function(omcore_test_code target)
  target_compile_options(${target} PRIVATE ${OMCORE_TEST_COMPILE_OPTIONS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(OMCORE_PRECOMPILED_HEADERS AND TARGET omcore_test_pch AND NOT target STREQUAL "omcore_test_pch")
    target_precompile_headers(${target} REUSE_FROM omcore_test_pch)
    # The owner's flags come with its usage requirements; the test frameworks' macros as well.
    target_link_libraries(${target} PRIVATE omcore_test_pch_flags)
  endif()
endfunction()

# The owner of the test targets' precompiled header: an object library of one empty unit, with
# everything that changes how the header compiles (include folders, macros) that test targets have.
function(omcore_add_test_pch_owner)
  if(NOT OMCORE_PRECOMPILED_HEADERS)
    return()
  endif()
  add_library(omcore_test_pch_flags INTERFACE)
  target_link_libraries(omcore_test_pch_flags INTERFACE omcore_internal GTest::gmock PkgConfig::HTTPLIB
    nlohmann_json::nlohmann_json Threads::Threads ${OMCORE_PRIVATE_DEPS})
  target_include_directories(omcore_test_pch_flags INTERFACE ${PROJECT_SOURCE_DIR})
  set(source "${PROJECT_BINARY_DIR}/omcore_test_pch.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// Owns the precompiled header of the test targets.\n")
  add_library(omcore_test_pch OBJECT "${source}")
  target_compile_options(omcore_test_pch PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_link_libraries(omcore_test_pch PRIVATE omcore_test_pch_flags)
  target_precompile_headers(omcore_test_pch PRIVATE ${OMCORE_TEST_PCH_HEADERS})
  omcore_test_code(omcore_test_pch)
  # The header precompiles the library's own headers by absolute path, so it belongs to one
  # checkout; ccache (which maps paths under its base folder to relative ones) could hand another
  # checkout's header to this one. It is compiled without ccache.
  set_target_properties(omcore_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "")
endfunction()
