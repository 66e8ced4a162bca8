# The build type the tests run on (scripts/test): lightly optimised, line tables only. It costs about
# half the CPU time of RelWithDebInfo and keeps backtraces and the debugger's line numbers.
#
# Included before project(): project() makes each language's CMAKE_<LANG>_FLAGS_CHECK cache entry
# from CMAKE_<LANG>_FLAGS_CHECK_INIT, and a cache value set after it is no change, the entry being
# there already. Set that way, the flags were empty in every folder, so the Check build compiled
# the library, the demo and the tools at -O0 without line tables. A folder configured then holds
# them empty, which no one chose: it takes them now, once; flags its user sets later stay.
foreach(omcore_lang IN ITEMS C CXX)
  if(DEFINED CACHE{CMAKE_${omcore_lang}_FLAGS_CHECK} AND "$CACHE{CMAKE_${omcore_lang}_FLAGS_CHECK}" STREQUAL ""
     AND NOT DEFINED CACHE{OMCORE_CHECK_FLAGS_FROM_INIT})
    unset(CMAKE_${omcore_lang}_FLAGS_CHECK CACHE)
    message(STATUS "CMAKE_${omcore_lang}_FLAGS_CHECK: empty -> -Og -g1, the Check build type's flags")
  endif()
  set(CMAKE_${omcore_lang}_FLAGS_CHECK_INIT "-Og -g1")
endforeach()
unset(omcore_lang)
set(OMCORE_CHECK_FLAGS_FROM_INIT YES CACHE INTERNAL "The Check build type's flags came from their _INIT values")
