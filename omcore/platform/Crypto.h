#pragma once

#include <string>
#include <string_view>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The MD5 digest of the bytes as 32 lower-case hexadecimal digits. MD5 is used where the server
/// protocol asks for it (content checksums, cache keys), never to protect secrets. Throws an `Error`
/// (`GenericError`) only when the crypto library offers no MD5 at all (a broken installation).
OMCORE_API std::string md5Hex(std::string_view bytes);
OMCORE_API std::string md5Hex(const Data& bytes);

/// The SHA-256 digest of the bytes as 64 lower-case hexadecimal digits: a name derived from a text
/// that must not become a path as it is. Throws an `Error` (`GenericError`) only when the crypto
/// library offers no SHA-256 (a broken installation).
OMCORE_API std::string sha256Hex(std::string_view bytes);
OMCORE_API std::string sha256Hex(const Data& bytes);

}  // namespace omcore
