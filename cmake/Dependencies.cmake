# Every dependency is a Debian package installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(SQLiteCpp REQUIRED)

pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_library(PHONENUMBER_LIBRARY phonenumber REQUIRED)
# The phone-number values are protocol-buffer messages: code that touches them (with the
# sanitizers' type checks, their type information) needs the protobuf library named as well.
find_library(PROTOBUF_LIBRARY protobuf REQUIRED)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)

add_library(omcore_asio INTERFACE)
target_include_directories(omcore_asio INTERFACE ${ASIO_INCLUDE_DIR})
# ASIO_DISABLE_VISIBILITY: else asio gives its own types default visibility and the library exports them.
target_compile_definitions(omcore_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_VISIBILITY)

set(OMCORE_PRIVATE_DEPS
  PkgConfig::CURL PkgConfig::URIPARSER PkgConfig::ICU PkgConfig::PLIST PkgConfig::LIBXML2
  PkgConfig::GUMBO PkgConfig::UUID PkgConfig::TURBOJPEG SQLiteCpp
  ${PHONENUMBER_LIBRARY} ${PROTOBUF_LIBRARY} OpenSSL::SSL OpenSSL::Crypto $<BUILD_INTERFACE:omcore_asio>)
target_include_directories(omcore_asio INTERFACE ${STB_INCLUDE_DIR})

if(OMCORE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(OMCORE_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
