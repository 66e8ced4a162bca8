# The dependency fields of OMCoreFramework.pc for a library of the given type. A shared library
# hides its dependencies, so they are private (pkg-config --static only). A static one carries
# them into every host's link, and the Debian packages ship the shared form of each dependency, so
# they are plain Requires and Libs: `pkg-config --static` would ask for the static dependencies
# of libcurl (-lnghttp2, -lrtmp, ...), which are not installed.
# The modules are those of cmake/Dependencies.cmake, plus the ones SQLiteCpp and OpenSSL, found
# there as CMake packages, stand for; the libraries are those without a pkg-config file.
function(omcore_pkg_config_fields type)
  set(modules "")
  foreach(dependency IN LISTS OMCORE_PKG_CONFIG_DEPENDENCIES)
    separate_arguments(dependency)
    list(POP_FRONT dependency prefix)
    list(APPEND modules ${dependency})
  endforeach()
  list(APPEND modules sqlite3 openssl)
  list(JOIN modules " " modules)
  set(libraries "-lSQLiteCpp -lphonenumber -pthread")
  if(type STREQUAL "STATIC_LIBRARY")
    set(OMCORE_PC_REQUIRES " ${modules}" PARENT_SCOPE)
    set(OMCORE_PC_REQUIRES_PRIVATE "" PARENT_SCOPE)
    set(OMCORE_PC_LIBS " ${libraries}" PARENT_SCOPE)
    set(OMCORE_PC_LIBS_PRIVATE "" PARENT_SCOPE)
  else()
    set(OMCORE_PC_REQUIRES "" PARENT_SCOPE)
    set(OMCORE_PC_REQUIRES_PRIVATE "${modules}" PARENT_SCOPE)
    set(OMCORE_PC_LIBS "" PARENT_SCOPE)
    set(OMCORE_PC_LIBS_PRIVATE "${libraries}" PARENT_SCOPE)
  endif()
endfunction()

get_target_property(omcore_installed_type OMCoreFramework TYPE)
omcore_pkg_config_fields(${omcore_installed_type})
