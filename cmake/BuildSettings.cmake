# The build's settings whose defaults have changed, or may: a build folder keeps a value its user
# chose, but a value that was the project's default when the folder took it follows the default
# when the default changes. A cached value alone cannot tell the two apart (a folder configured
# before batches of 32 kept 8 and precompiled headers on, silently), so each setting remembers the
# default its folder took (<name>_TAKEN_DEFAULT, internal; empty when the user chose the value), and
# a value given on this configure's command line (it differs from the one CMakeCache.txt held
# before) is the user's. A folder configured before the defaults were remembered takes a value
# among the setting's former defaults as one it did not choose.
#
# omcore_build_setting(<name> <BOOL|STRING> <default> <doc> [FORMER <earlier defaults>...])
function(omcore_build_setting name type default doc)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "FORMER")
  set(taken ${name}_TAKEN_DEFAULT)
  set(cache_file "${CMAKE_BINARY_DIR}/CMakeCache.txt")
  if(NOT DEFINED CACHE{${name}})
    set(${name} "${default}" CACHE ${type} "${doc}")
    set(${taken} "${default}" CACHE INTERNAL "The default ${name} took")
    return()
  endif()
  set(value "$CACHE{${name}}")
  # The value and the remembered default as the folder held them before this configure.
  set(stored_value "")
  set(stored_taken "")
  set(stored_taken_known NO)
  if(EXISTS "${cache_file}")
    file(STRINGS "${cache_file}" lines REGEX "^${name}(_TAKEN_DEFAULT)?:")
    foreach(line IN LISTS lines)
      if(line MATCHES "^${name}:[A-Z]+=(.*)$")
        set(stored_value "${CMAKE_MATCH_1}")
      elseif(line MATCHES "^${name}_TAKEN_DEFAULT:INTERNAL=(.*)$")
        set(stored_taken "${CMAKE_MATCH_1}")
        set(stored_taken_known YES)
      endif()
    endforeach()
  endif()
  if(NOT EXISTS "${cache_file}" OR NOT value STREQUAL stored_value)
    # Given on the command line of this configure (or of the folder's first one): the user's.
    set(followed "")
  elseif(stored_taken_known)
    set(followed "${stored_taken}")
  elseif(value IN_LIST arg_FORMER)
    set(followed "${value}")
  else()
    set(followed "")
  endif()
  if(NOT followed STREQUAL "" AND value STREQUAL followed AND NOT value STREQUAL default)
    message(STATUS "${name}: ${value} -> ${default}, the project's default now "
                   "(-D${name}=${value} keeps the earlier value in this folder)")
    set(${name} "${default}" CACHE ${type} "${doc}" FORCE)
    set(value "${default}")
    set(followed "${default}")
  endif()
  if(value STREQUAL default AND NOT followed STREQUAL "")
    set(${taken} "${default}" CACHE INTERNAL "The default ${name} took")
  elseif(value STREQUAL default AND NOT EXISTS "${cache_file}")
    set(${taken} "${default}" CACHE INTERNAL "The default ${name} took")
  else()
    set(${taken} "" CACHE INTERNAL "The default ${name} took")
  endif()
endfunction()

# Most of a unit's time goes to instantiating the templates every unit uses (the JSON library,
# promises, variants, the request services), once per compiler run: four batches of 8 compiled as
# one batch of 32 took 55% of their CPU time (library and tests alike), so batches are large. A
# smaller batch recompiles less after an edit (docs/architecture/build.md, The edit loop).
omcore_build_setting(OMCORE_UNITY_BATCH_SIZE STRING 32 "Source files per unity batch" FORMER 8)
# Off: with batches of 32 a clean build took 38.4 CPU-minutes without them and 44.5 with them (the
# same tree, one after the other on an idle 8-core machine). Each header is parsed once per batch
# either way, and loading a precompiled header of 110-170 MB costs a batch about as much as parsing
# it; building the headers and waiting for them comes on top.
omcore_build_setting(OMCORE_PRECOMPILED_HEADERS BOOL OFF
  "Use precompiled headers for the library and the tests" FORMER ON)
