#pragma once

#include <cstddef>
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

/// A value that cannot be sealed or does not open.
struct OMCORE_API SealError {
  enum class Case {
    /// The key is not `sealKeySize` bytes long.
    badKey,
    /// The system's random source gave no nonce.
    noRandom,
    /// The cipher failed while sealing.
    sealFailed,
    /// The sealed bytes do not open with this key and associated data: another key, changed bytes,
    /// another associated data, or too short to be sealed.
    doesNotOpen,
  };

  Case kind = Case::doesNotOpen;
  /// Why, in words for the developer; never any byte of the key or the value.
  std::string reason;

  /// Equal when the case is.
  friend bool operator==(const SealError& a, const SealError& b) { return a.kind == b.kind; }
};

/// "SealError.doesNotOpen(...)".
OMCORE_API std::string errorDescription(const SealError& error);

/// AES-256-GCM: 32-byte key, a fresh random 12-byte nonce per value, 16-byte tag.
inline constexpr std::size_t sealKeySize = 32;
inline constexpr std::size_t sealNonceSize = 12;
inline constexpr std::size_t sealTagSize = 16;

/// The value sealed with AES-256-GCM under `key`, bound to `associatedData`: nonce, ciphertext and
/// tag, in this order (`sealNonceSize` + size + `sealTagSize` bytes). Every call draws a new nonce,
/// so one value sealed twice gives two different results. Throws `SealError` (`badKey`,
/// `noRandom`, `sealFailed`).
OMCORE_API Data sealAES256GCM(const Data& key, std::string_view plaintext, std::string_view associatedData);

/// The value of `sealed` (as `sealAES256GCM` gives it) when it opens under `key` and
/// `associatedData`; throws `SealError` (`badKey`, `doesNotOpen`) otherwise. Nothing of a value
/// that fails its tag is returned.
OMCORE_API std::string openAES256GCM(const Data& key, const Data& sealed, std::string_view associatedData);

/// Overwrites the bytes in a way the compiler keeps (keys, values in the clear), then empties.
OMCORE_API void wipeSecret(Data& bytes) noexcept;
OMCORE_API void wipeSecret(std::string& text) noexcept;

}  // namespace omcore
