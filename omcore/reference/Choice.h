#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"

namespace omcore {

class JSONDictionary;

/// One option of a choice: the key that is stored and the text that is shown. Choice fields hold
/// their options and selections as choices; the calling-code table uses one for a region (key
/// "in", value "+91"), the country table for a country (key "in", value "India").
///
/// Option texts arrive from the server HTML-escaped, so the constructors that read server texts
/// decode character references in both members; `undecoded` takes texts as they are (texts that
/// were decoded before, such as a stored choice). Two choices are equal when their keys and their
/// values are canonically equivalent texts.
struct OMCORE_API Choice {
  std::string key;
  std::string value;

  Choice() = default;
  /// Decodes HTML character references in both texts ("&lt;" arrives as "<").
  Choice(std::string_view key, std::string_view value);
  /// Reads "key" and then "value" as text or a number's text, decoding character references;
  /// throws `ParsingError::valueNotFound` naming the first key that is missing or of another type.
  explicit Choice(const JSONDictionary& jsonDict);

  /// Both texts as they are.
  static Choice undecoded(std::string key, std::string value);
  /// The choice of a plain JSON object whose "key" and "value" are both texts (a number is not
  /// accepted), decoded as above; nothing otherwise.
  static std::optional<Choice> fromDictionary(const JSON& dictionary);

  /// The stored form: {"key": ..., "value": ...}, in that order.
  JSON encodedJSON() const;
  /// Reads the stored form back without decoding anything. Throws `ParsingError::valueNotFound`
  /// for a missing key and `ParsingError::valueTypeMismatch` for a key that is not a text.
  static Choice fromEncodedJSON(const JSON& json);

  friend bool operator==(const Choice& a, const Choice& b);
};

/// The `value` of the first choice whose key equals `key` when both are lower-cased (Unicode
/// lower-casing); nothing when there is none.
OMCORE_API std::optional<std::string> valueFor(const std::vector<Choice>& choices, std::string_view key);

OMCORE_API bool operator==(const Choice& a, const Choice& b);

}  // namespace omcore
