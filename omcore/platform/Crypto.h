#pragma once

#include <string>
#include <string_view>

#include "omcore/platform/Data.h"

namespace omcore {

/// The MD5 digest of the bytes as 32 lower-case hexadecimal digits. MD5 is used where the server
/// protocol asks for it (content checksums, cache keys), never to protect secrets. Throws an `Error`
/// (`GenericError`) only when the crypto library offers no MD5 at all (a broken installation).
std::string md5Hex(std::string_view bytes);
std::string md5Hex(const Data& bytes);

}  // namespace omcore
