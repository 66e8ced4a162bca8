#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A set of ASCII characters, used to say which characters percent-encoding leaves as they are.
///
/// Only ASCII is represented: a byte of 0x80 or above is never a member, so non-ASCII text is
/// always percent-encoded as its UTF-8 bytes, even by `alphanumerics()` (which means the ASCII
/// letters and digits only). Building a set from a non-ASCII character is a programming error and
/// throws `std::invalid_argument`.
///
/// The URL sets have the same members as the phone platform's sets of the same names:
///
///   set                  letters, digits and ...
///   urlUserAllowed       - . _ ~ ! $ & ' ( ) * + , ; =
///   urlPasswordAllowed   - . _ ~ ! $ & ' ( ) * + , ; =
///   urlHostAllowed       - . _ ~ ! $ & ' ( ) * + , ; = : [ ]
///   urlPathAllowed       - . _ ~ ! $ & ' ( ) * + , =   : @ /      (no ";")
///   urlQueryAllowed      - . _ ~ ! $ & ' ( ) * + , ; = : @ / ?
///   urlFragmentAllowed   - . _ ~ ! $ & ' ( ) * + , ; = : @ / ?
///
/// That is RFC 3986's unreserved characters and sub-delims plus what each component admits, with
/// two narrowings: ":" is left out of the user and password sets (it separates the two, so an
/// encoder must escape it in a user name; leaving it out of the password too keeps the pair
/// symmetric), and ";" is left out of the path set, so a ";" in a path segment never reaches a
/// server as a path-parameter separator.
///
/// A plain value: copy it freely and share it between threads.
class OMCORE_API CharacterSet {
 public:
  /// The empty set.
  constexpr CharacterSet() noexcept = default;
  /// The set of the given characters (each must be ASCII).
  explicit CharacterSet(std::string_view charactersIn);

  static CharacterSet urlUserAllowed();
  static CharacterSet urlPasswordAllowed();
  static CharacterSet urlHostAllowed();
  static CharacterSet urlPathAllowed();
  static CharacterSet urlQueryAllowed();
  static CharacterSet urlFragmentAllowed();
  /// ASCII letters and digits.
  static CharacterSet alphanumerics();

  /// Whether the byte is a member; always false for bytes of 0x80 and above.
  bool contains(char c) const noexcept;

  CharacterSet inserting(char c) const;
  CharacterSet inserting(std::string_view charactersIn) const;
  CharacterSet removing(char c) const;
  CharacterSet removing(std::string_view charactersIn) const;

  /// The members in ascending byte order, for messages and tests.
  std::string characters() const;

  friend bool operator==(const CharacterSet&, const CharacterSet&) = default;

 private:
  std::uint64_t low_ = 0;   // bytes 0x00-0x3F
  std::uint64_t high_ = 0;  // bytes 0x40-0x7F
};

/// Percent-encodes every byte of `text` that is not in `allowed` as "%XX" (upper-case hex), so
/// non-ASCII characters become the escapes of their UTF-8 bytes. Returns nullopt only when `text`
/// is not valid UTF-8.
OMCORE_API std::optional<std::string> addingPercentEncoding(std::string_view text, const CharacterSet& allowed);

/// Replaces each "%XX" escape with its byte. Returns nullopt when a "%" is not followed by two hex
/// digits ("%G1", "%4", a trailing "%") or when the result is not valid UTF-8. Any other character,
/// "+" included, is kept as it is.
OMCORE_API std::optional<std::string> removingPercentEncoding(std::string_view text);

namespace detail {

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view text) noexcept;

/// Whether every byte of `text` is either in `allowed` or part of a "%XX" escape.
bool isPercentEncodedWithin(std::string_view text, const CharacterSet& allowed) noexcept;

}  // namespace detail

}  // namespace omcore
