#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/JSON.h"

namespace omcore {

/// A wire key that knows its own text: the key enums and key types of the parsers. A key type
/// conforms by offering either an ADL-visible free function `stringValue(key)` (the way for an
/// `enum class`) or a member `key.stringValue()`, giving the key's text:
///
///     enum class FormKey { name, fields };
///     std::string stringValue(FormKey key);
template <class K>
concept JSONParsingKey = requires(const K& key) {
  { stringValue(key) } -> std::convertible_to<std::string>;
} || requires(const K& key) {
  { key.stringValue() } -> std::convertible_to<std::string>;
};

class JSONDictionary;

namespace detail {
template <JSONParsingKey K>
std::string jsonParsingKeyText(const K& key) {
  if constexpr (requires { key.stringValue(); }) {
    return key.stringValue();
  } else {
    return stringValue(key);
  }
}
}  // namespace detail

/// The element types `JSONDictionary::arrayValue` reads.
template <class T>
concept JSONArrayElement =
    std::same_as<T, JSONDictionary> || std::same_as<T, std::string> || std::same_as<T, std::int64_t> ||
    std::same_as<T, int> || std::same_as<T, std::map<std::string, std::string>> ||
    std::same_as<T, std::vector<std::string>> || std::same_as<T, JSON>;

/// A typed reader over one decoded JSON object, the way every parser of the library reads server
/// replies by hand. Each getter looks one key up and returns the asked type, accepting a small,
/// fixed set of other shapes; anything else throws `ParsingError::valueNotFound(key)` with the key
/// exactly as asked, whether the key is missing, null, or holds a value of another shape:
///
/// | getter         | accepts, in this order |
/// |----------------|------------------------|
/// | stringValue    | text unchanged; a number as text (integers as decimal digits, a non-integral number in its shortest round-trip form, true/false as "1"/"0") |
/// | intValue       | a number with an integral value (true/false count as 1/0); text that is wholly a base-10 integer with an optional sign, in range |
/// | int64Value     | as intValue |
/// | boolValue      | true/false, or a number equal to 1 or 0; the texts "true" and "false" exactly |
/// | doubleValue    | any number (true/false as 1/0); text that is wholly a floating-point number |
/// | floatValue     | as doubleValue, as a 32-bit float |
/// | numberValue    | a number or true/false, returned as that JSON value; text is not accepted |
/// | dictionary     | a nested object |
/// | jsonDictionary | a nested object, wrapped |
/// | arrayValue<T>  | an array all of whose elements are of the element type T |
///
/// The value is immutable and cheap to copy: copies and nested readers share the decoded object.
class JSONDictionary {
 public:
  /// An empty object.
  JSONDictionary();
  /// Wraps a decoded JSON object unchanged. Throws std::invalid_argument when `jsonDict` is not an
  /// object: reply data goes through `JSONParserUtil::jsonDictionary(from)`, which checks that.
  explicit JSONDictionary(JSON jsonDict);

  /// The wrapped object.
  const JSON& jsonDict() const noexcept { return *object_; }
  const JSON& originalDict() const noexcept { return *object_; }

  std::string stringValue(std::string_view key) const;
  template <JSONParsingKey K>
  std::string stringValue(const K& key) const {
    return stringValue(std::string_view(detail::jsonParsingKeyText(key)));
  }

  std::int64_t intValue(std::string_view key) const;
  std::int64_t int64Value(std::string_view key) const;

  bool boolValue(std::string_view key) const;
  template <JSONParsingKey K>
  bool boolValue(const K& key) const {
    return boolValue(std::string_view(detail::jsonParsingKeyText(key)));
  }

  double doubleValue(std::string_view key) const;
  float floatValue(std::string_view key) const;
  /// The number as it was decoded (an integer, a floating-point number, or true/false).
  JSON numberValue(std::string_view key) const;

  /// The nested object, as JSON.
  JSON dictionary(std::string_view key) const;
  /// The nested object, wrapped; shares the decoded data with this reader.
  JSONDictionary jsonDictionary(std::string_view key) const;

  /// A list whose elements are all of type T; one element of another type fails the whole call.
  /// Element types: `JSONDictionary` (JSON objects), `std::string` (text only), `std::int64_t`
  /// and `int` (integral numbers and true/false, within range), `std::map<std::string,
  /// std::string>` (objects whose values are all text), `std::vector<std::string>` (arrays of
  /// text), and `JSON` (any element).
  template <JSONArrayElement T>
  std::vector<T> arrayValue(std::string_view key) const;

 private:
  struct Shared {};
  JSONDictionary(Shared, std::shared_ptr<const JSON> object) : object_(std::move(object)) {}
  /// The value under `key`, or nullptr when absent or null.
  const JSON* lookup(std::string_view key) const;

  std::shared_ptr<const JSON> object_;
};

extern template std::vector<JSONDictionary> JSONDictionary::arrayValue<JSONDictionary>(std::string_view) const;
extern template std::vector<std::string> JSONDictionary::arrayValue<std::string>(std::string_view) const;
extern template std::vector<std::int64_t> JSONDictionary::arrayValue<std::int64_t>(std::string_view) const;
extern template std::vector<int> JSONDictionary::arrayValue<int>(std::string_view) const;
extern template std::vector<std::map<std::string, std::string>>
JSONDictionary::arrayValue<std::map<std::string, std::string>>(std::string_view) const;
extern template std::vector<std::vector<std::string>> JSONDictionary::arrayValue<std::vector<std::string>>(
    std::string_view) const;
extern template std::vector<JSON> JSONDictionary::arrayValue<JSON>(std::string_view) const;

namespace detail {
/// The deepest nesting of arrays and objects accepted in reply bytes, as on the phone platform's
/// JSON reader; deeper input is refused rather than risking the stack in later recursive copies.
inline constexpr int kMaxJSONNesting = 512;

/// Decodes reply bytes as JSON (any top-level value). Answers a discarded value
/// (`is_discarded()`) when the bytes are not JSON or nest deeper than `kMaxJSONNesting`.
JSON decodeJSON(const Data& data);
}  // namespace detail

/// Turns reply bytes into a reader.
struct JSONParserUtil {
  /// The reader over the decoded object; absent when the bytes are not JSON or their top level is
  /// not an object (a top-level array, text or number decodes but gives absent). Never throws.
  static std::optional<JSONDictionary> jsonDictionary(const Data& from);
};

}  // namespace omcore
