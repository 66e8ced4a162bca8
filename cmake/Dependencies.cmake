# Every dependency is a Debian package installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SQLiteCpp REQUIRED)

# The library's private dependencies that pkg-config knows, "<PREFIX> <module>...": each becomes
# the target PkgConfig::<PREFIX> here. The static package finds the same ones again
# (cmake/OMCoreFrameworkConfig.cmake.in) and its pkg-config file requires them
# (cmake/PkgConfigFields.cmake), all from this one list, so a host's link names what ours does.
# protobuf: the phone-number values are protocol-buffer messages, and code that touches them (with
# the sanitizers' type checks, their type information) needs the protobuf library named as well.
# libpsl: the public suffix list, which says what a host's registrable domain is (whether two hosts
# belong to one owner).
set(OMCORE_PKG_CONFIG_DEPENDENCIES
  "CURL libcurl" "URIPARSER liburiparser" "ICU icu-uc icu-i18n" "PLIST libplist-2.0" "LIBXML2 libxml-2.0"
  "GUMBO gumbo" "UUID uuid" "TURBOJPEG libturbojpeg" "PROTOBUF protobuf" "ARCHIVE libarchive" "PSL libpsl")
set(OMCORE_PKG_CONFIG_TARGETS "")
foreach(dependency IN LISTS OMCORE_PKG_CONFIG_DEPENDENCIES)
  separate_arguments(dependency)
  list(POP_FRONT dependency prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${dependency})
  list(APPEND OMCORE_PKG_CONFIG_TARGETS PkgConfig::${prefix})
endforeach()
# libphonenumber ships neither a pkg-config file nor a CMake package.
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)

add_library(omcore_asio INTERFACE)
target_include_directories(omcore_asio INTERFACE ${ASIO_INCLUDE_DIR})
# ASIO_DISABLE_VISIBILITY: else asio gives its own types default visibility and the library exports them.
target_compile_definitions(omcore_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_VISIBILITY)

set(OMCORE_PRIVATE_DEPS
  ${OMCORE_PKG_CONFIG_TARGETS} SQLiteCpp ${PHONENUMBER_LIBRARY} OpenSSL::SSL OpenSSL::Crypto
  $<BUILD_INTERFACE:omcore_asio>)
target_include_directories(omcore_asio INTERFACE ${STB_INCLUDE_DIR})

if(OMCORE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(OMCORE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
