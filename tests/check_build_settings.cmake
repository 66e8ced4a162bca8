# A build folder takes the project's current defaults of the settings whose defaults changed, and
# keeps a value its user chose (cmake/BuildSettings.cmake), through configures of a small project
# (tests/build-settings) that declares only those settings.
#   cmake -DWORK_DIR=... -P check_build_settings.cmake
if(NOT WORK_DIR)
  message(FATAL_ERROR "check_build_settings: WORK_DIR is not set")
endif()
set(project_dir "${CMAKE_CURRENT_LIST_DIR}/build-settings")
set(problems "")

# configure(<folder> <arguments>...): one configure of the folder.
function(configure folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${project_dir}" -B "${WORK_DIR}/${folder}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring ${folder} ${ARGN} failed:\n${output}")
  endif()
endfunction()

# expect(<folder> <what> <batch size> <precompiled headers>): the folder's cached values.
function(expect folder what batch headers)
  file(STRINGS "${WORK_DIR}/${folder}/CMakeCache.txt" lines REGEX "^OMCORE_(UNITY_BATCH_SIZE|PRECOMPILED_HEADERS):")
  set(got_batch "")
  set(got_headers "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^OMCORE_UNITY_BATCH_SIZE:[A-Z]+=(.*)$")
      set(got_batch "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^OMCORE_PRECOMPILED_HEADERS:[A-Z]+=(.*)$")
      set(got_headers "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(got_batch STREQUAL batch AND got_headers STREQUAL headers)
    message(STATUS "${what}: batches of ${got_batch}, precompiled headers ${got_headers}")
  else()
    set(problems "${problems}${what}: batches of ${got_batch}, precompiled headers ${got_headers}; wanted ${batch} and ${headers}\n"
        PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

configure(fresh)
expect(fresh "a new folder" 32 OFF)
configure(fresh)
expect(fresh "a new folder configured again" 32 OFF)

configure(chosen-new -DOMCORE_UNITY_BATCH_SIZE=8)
expect(chosen-new "a new folder given batches of 8" 8 OFF)
configure(chosen-new)
expect(chosen-new "that folder configured again" 8 OFF)

configure(old -DOLD_FOLDER=ON)
expect(old "a folder of the former defaults" 8 ON)
configure(old -DOLD_FOLDER=OFF)
expect(old "that folder configured now" 32 OFF)

configure(old-chosen -DOLD_FOLDER=ON -DOMCORE_UNITY_BATCH_SIZE=16)
configure(old-chosen -DOLD_FOLDER=OFF)
expect(old-chosen "a former folder whose user chose batches of 16" 16 OFF)

configure(later-choice)
configure(later-choice -DOMCORE_UNITY_BATCH_SIZE=8 -DOMCORE_PRECOMPILED_HEADERS=ON)
expect(later-choice "a folder given other values later" 8 ON)
configure(later-choice)
expect(later-choice "that folder configured again" 8 ON)

# The Check build type's compile flags, made by project() (cmake/CheckBuildType.cmake).
# expect_check_flags(<folder> <what> <flags>): the folder's cached C and C++ flags of that type.
function(expect_check_flags folder what flags)
  file(STRINGS "${WORK_DIR}/${folder}/CMakeCache.txt" lines REGEX "^CMAKE_(C|CXX)_FLAGS_CHECK:")
  set(got "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^CMAKE_(C|CXX)_FLAGS_CHECK:[A-Z]+=(.*)$")
      list(APPEND got "${CMAKE_MATCH_1} [${CMAKE_MATCH_2}]")
    endif()
  endforeach()
  list(SORT got)
  if(got STREQUAL "C [${flags}];CXX [${flags}]")
    message(STATUS "${what}: Check flags ${got}")
  else()
    set(problems "${problems}${what}: Check flags ${got}; wanted [${flags}] for C and C++\n" PARENT_SCOPE)
  endif()
endfunction()

configure(check-fresh -DCHECK_FLAGS=ON -DCMAKE_BUILD_TYPE=Check)
expect_check_flags(check-fresh "a new folder" "-Og -g1")
configure(check-old -DCHECK_FLAGS=ON -DCMAKE_BUILD_TYPE=Check -DOLD_FOLDER=ON)
expect_check_flags(check-old "a folder whose Check flags came out empty" "")
configure(check-old -DOLD_FOLDER=OFF)
expect_check_flags(check-old "that folder configured now" "-Og -g1")
configure(check-old "-DCMAKE_CXX_FLAGS_CHECK=-O1" "-DCMAKE_C_FLAGS_CHECK=-O1")
configure(check-old)
expect_check_flags(check-old "that folder given other flags later" "-O1")
configure(check-chosen -DCHECK_FLAGS=ON -DCMAKE_BUILD_TYPE=Check "-DCMAKE_CXX_FLAGS_CHECK=-O2" "-DCMAKE_C_FLAGS_CHECK=-O2")
expect_check_flags(check-chosen "a new folder given its own flags" "-O2")

if(problems)
  message(FATAL_ERROR "a build folder's settings are not what they should be:\n${problems}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
