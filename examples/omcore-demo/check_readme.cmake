# The demo's reference (docs/demo.md) against the demo itself: the block after the marker
# "<!-- omcore-demo --help -->" is exactly what `omcore-demo --help` prints (the demo's one
# subcommand table), and every line of the block after "<!-- omcore-demo examples -->" runs and
# exits as its comment says ("# exits N"; 0 without one). The README holds neither block (one copy,
# in the reference) and points to the reference.
#   -DDEMO=<program> -DREFERENCE=<docs/demo.md> -DREADME=<README.md> -DSOURCE_DIR=<source tree>
#   -DWORK_DIR=<scratch folder>
# The examples run one after the other in WORK_DIR, as in the source folder after
# `rm -rf build/readme && mkdir build/readme`: each file an example writes and each data folder
# it keeps is under build/readme/, so files written and a --data-dir shared stay there, and
# nothing else is left in WORK_DIR or the temporary folder. Each runs against the sample platform
# the demo starts itself; an argument that starts with tools/ or testing/ names a file of the
# source tree, and so does the PATH of LINK=PATH.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/tmp" "${WORK_DIR}/build/readme")
file(READ "${README}" readme_text)
foreach(marker "<!-- omcore-demo --help -->" "<!-- omcore-demo examples -->")
  string(FIND "${readme_text}" "${marker}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the README holds ${marker}: its block belongs in the demo's reference alone")
  endif()
endforeach()
if(NOT readme_text MATCHES "docs/demo\\.md")
  message(FATAL_ERROR "the README does not point to the demo's reference, docs/demo.md")
endif()
file(READ "${REFERENCE}" readme)

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/FencedBlock.cmake")
# The text of the fenced block right after the line `marker` (its lines, without the fences).
function(readme_block marker result)
  omcore_fenced_block(readme "${marker}" block)
  set(${result} "${block}" PARENT_SCOPE)
endfunction()

# 1. The usage.
readme_block("<!-- omcore-demo --help -->" readme_usage)
execute_process(COMMAND "${DEMO}" --help RESULT_VARIABLE status OUTPUT_VARIABLE usage)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "omcore-demo --help exited ${status}")
endif()
string(REGEX REPLACE "\n$" "" usage "${usage}")
if(NOT usage STREQUAL readme_usage)
  file(WRITE "${WORK_DIR}/readme-usage.txt" "${readme_usage}\n")
  file(WRITE "${WORK_DIR}/demo-usage.txt" "${usage}\n")
  execute_process(COMMAND diff -u "${WORK_DIR}/readme-usage.txt" "${WORK_DIR}/demo-usage.txt")
  message(FATAL_ERROR "the reference's usage differs from omcore-demo --help (diff above)")
endif()

# 2. The examples.
readme_block("<!-- omcore-demo examples -->" example_text)
if(example_text MATCHES ";")
  message(FATAL_ERROR "an example holds a ';', which this check cannot split")
endif()
string(REPLACE "\n" ";" examples "${example_text}")
list(LENGTH examples count)
if(count EQUAL 0)
  message(FATAL_ERROR "the reference shows no example")
endif()
foreach(example IN LISTS examples)
  set(expected 0)
  set(command "${example}")
  if(example MATCHES "^(.*[^ ]) +# exits ([0-9]+)")
    set(command "${CMAKE_MATCH_1}")
    set(expected "${CMAKE_MATCH_2}")
  elseif(example MATCHES "#")
    string(REGEX REPLACE " *#.*$" "" command "${example}")
  endif()
  if(NOT command MATCHES "^omcore-demo ")
    message(FATAL_ERROR "an example that is no omcore-demo command: ${example}")
  endif()
  string(REGEX REPLACE "^omcore-demo " "" arguments "${command}")
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  # What an example writes, and the data folder it keeps, is under build/readme/.
  set(previous "")
  foreach(argument IN LISTS arguments)
    if(previous MATCHES "^--(out|data-dir)$" AND NOT argument MATCHES "^build/readme/[^/.][^/]*$")
      message(FATAL_ERROR "${example}\n${previous} ${argument} is not under build/readme/")
    endif()
    set(previous "${argument}")
  endforeach()
  set(resolved "")
  foreach(argument IN LISTS arguments)
    if(argument MATCHES "^(tools|testing)/")
      set(argument "${SOURCE_DIR}/${argument}")
    elseif(argument MATCHES "^([A-Za-z0-9_-]+=)((tools|testing)/.*)$")
      set(argument "${CMAKE_MATCH_1}${SOURCE_DIR}/${CMAKE_MATCH_2}")
    endif()
    list(APPEND resolved "${argument}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${WORK_DIR}/tmp" "${DEMO}" ${resolved}
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
  message(STATUS "${example}: exit ${status}")
  if(NOT status STREQUAL "${expected}")
    message(FATAL_ERROR "${example}\nexited ${status}, not ${expected}\n${output}\n${errors}")
  endif()
endforeach()

# 3. Nothing left beside build/ (in the source folder) nor in the temporary folder.
file(GLOB left RELATIVE "${WORK_DIR}" "${WORK_DIR}/*" "${WORK_DIR}/.*" "${WORK_DIR}/tmp/*" "${WORK_DIR}/tmp/.*")
list(REMOVE_ITEM left build tmp)
if(left)
  message(FATAL_ERROR "the examples left outside build/readme: ${left}")
endif()
