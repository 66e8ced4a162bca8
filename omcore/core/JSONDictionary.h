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
#include "omcore/platform/Export.h"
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

/// A typed reader over one decoded JSON object: the one vocabulary every parser of the library
/// reads replies and cached values with. A key that is missing and a key holding null are the same
/// ("no value") for every reader.
///
/// **Exact readers** take a value only when it has the asked JSON type; nothing is converted. They
/// answer nothing (never throw) for no value or a value of another type:
///
/// | reader          | takes |
/// |-----------------|-------|
/// | text            | a JSON string |
/// | boolean         | true or false |
/// | integer         | a number written as an integer (no fraction, no exponent) within the int64 range |
/// | number          | any number, as a double (true/false are not numbers here) |
/// | object          | a nested object, as a reader sharing the decoded data |
/// | array<T>        | an array all of whose elements read as T (the element types of `arrayValue`; its integer elements take true/false as 1/0) |
/// | hasValue        | (whether the key holds anything but null) |
/// | requiredText, requiredBoolean | as text / boolean, throwing instead of answering nothing |
///
/// **Lenient rules**, each named once; each answers nothing (never throws) for no value or a value
/// it does not accept:
///
/// | rule                          | accepts |
/// |-------------------------------|---------|
/// | textAcceptingNumber           | text unchanged; a number in its text form: an integral value as decimal digits (12.0 as "12"), any other in its shortest round-trip form (1.5, 1e+300). Booleans are refused |
/// | textAcceptingNumberOrBoolean  | as textAcceptingNumber, and true/false as "1"/"0" (the platform's number objects) |
/// | integerAsText                 | a number written as an integer, as its decimal digits, over the whole range the decoder keeps as integers (-2^63 to 2^64-1); text is refused |
/// | integerFromText               | text that is wholly a base-10 integer: an optional "+" or "-", then ASCII digits only, within the int64 range; numbers are refused |
/// | integralNumber                | a number whose value is an integer within the int64 range, 3000.0 included; Booleans and text are refused |
/// | integerAcceptingBooleanOrText | integralNumber, true/false as 1/0, or integerFromText |
/// | doubleAcceptingBooleanOrText  | any number, true/false as 1/0, or text that is wholly a floating-point number (optional sign, digits, point, exponent, inf/nan; no spaces) |
/// | boolAcceptingNumberOrText     | true/false; a number equal to 1 or 0 (1.0 included); the texts "true" and "false" exactly |
/// | boolAcceptingText             | true/false; the texts "true" and "false" exactly; numbers are refused |
/// | isTrueAcceptingOneOrText      | answers a bool, never nothing: true for JSON true, a number written as the integer 1, or the text "true"; false for everything else, no value included |
/// | isTrueWord                    | answers a bool, never nothing: true for text that is, ignoring ASCII case, "true", "1", "yes" or "on"; false for everything else, no value included |
///
/// **Throwing getters** apply one rule and throw `ParsingError::valueNotFound(key)`, with the key
/// exactly as asked, where the rule answers nothing:
///
/// | getter         | rule |
/// |----------------|------|
/// | stringValue    | textAcceptingNumberOrBoolean |
/// | intValue       | integerAcceptingBooleanOrText |
/// | int64Value     | as intValue |
/// | boolValue      | boolAcceptingNumberOrText |
/// | doubleValue    | doubleAcceptingBooleanOrText |
/// | floatValue     | as doubleValue, as a 32-bit float (a value past the float range is refused) |
/// | numberValue    | a number or true/false, returned as that JSON value; text is refused |
/// | dictionary     | a nested object, as JSON |
/// | jsonDictionary | a nested object, wrapped (as `object`) |
/// | arrayValue<T>  | as `array<T>` |
///
/// The value is immutable and cheap to copy: copies and nested readers share the decoded object.
class OMCORE_API JSONDictionary {
 public:
  /// An empty object.
  JSONDictionary();
  /// Wraps a decoded JSON object unchanged. Throws std::invalid_argument when `jsonDict` is not an
  /// object: reply data goes through `JSONParserUtil::jsonDictionary(from)`, and a value of unknown
  /// shape through `ifObject`, which check that. Taking the value by reference lets a file that
  /// only reads build without the full JSON header.
  explicit JSONDictionary(const JSON& jsonDict);
  explicit JSONDictionary(JSON&& jsonDict);

  /// The reader over `value` when it is a JSON object; nothing for any other value. Never throws.
  static std::optional<JSONDictionary> ifObject(const JSON& value);
  static std::optional<JSONDictionary> ifObject(JSON&& value);

  /// The wrapped object.
  const JSON& jsonDict() const noexcept { return *object_; }
  const JSON& originalDict() const noexcept { return *object_; }

  // Exact readers.

  std::optional<std::string> text(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<JSONDictionary> object(std::string_view key) const;
  template <JSONArrayElement T>
  std::optional<std::vector<T>> array(std::string_view key) const;
  bool hasValue(std::string_view key) const;
  std::string requiredText(std::string_view key) const;
  bool requiredBoolean(std::string_view key) const;

  // Lenient rules.

  std::optional<std::string> textAcceptingNumber(std::string_view key) const;
  std::optional<std::string> textAcceptingNumberOrBoolean(std::string_view key) const;
  std::optional<std::string> integerAsText(std::string_view key) const;
  std::optional<std::int64_t> integerFromText(std::string_view key) const;
  std::optional<std::int64_t> integralNumber(std::string_view key) const;
  std::optional<std::int64_t> integerAcceptingBooleanOrText(std::string_view key) const;
  std::optional<double> doubleAcceptingBooleanOrText(std::string_view key) const;
  std::optional<bool> boolAcceptingNumberOrText(std::string_view key) const;
  std::optional<bool> boolAcceptingText(std::string_view key) const;
  bool isTrueAcceptingOneOrText(std::string_view key) const;
  bool isTrueWord(std::string_view key) const;

  // Throwing getters.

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
  JSONDictionary(Shared, std::shared_ptr<const JSON> object);
  /// The value under `key`, or nullptr when absent or null.
  const JSON* lookup(std::string_view key) const;
  /// A reader over `value`, a JSON object inside the shared data.
  JSONDictionary nested(const JSON& value) const;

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
extern template std::optional<std::vector<JSONDictionary>> JSONDictionary::array<JSONDictionary>(std::string_view) const;
extern template std::optional<std::vector<std::string>> JSONDictionary::array<std::string>(std::string_view) const;
extern template std::optional<std::vector<std::int64_t>> JSONDictionary::array<std::int64_t>(std::string_view) const;
extern template std::optional<std::vector<int>> JSONDictionary::array<int>(std::string_view) const;
extern template std::optional<std::vector<std::map<std::string, std::string>>>
JSONDictionary::array<std::map<std::string, std::string>>(std::string_view) const;
extern template std::optional<std::vector<std::vector<std::string>>> JSONDictionary::array<std::vector<std::string>>(
    std::string_view) const;
extern template std::optional<std::vector<JSON>> JSONDictionary::array<JSON>(std::string_view) const;

namespace detail {
/// The deepest nesting of arrays and objects accepted in reply bytes, as on the phone platform's
/// JSON reader; deeper input is refused rather than risking the stack in later recursive copies.
inline constexpr int kMaxJSONNesting = 512;

/// Decodes reply bytes as JSON (any top-level value). Answers a discarded value
/// (`is_discarded()`) when the bytes are not JSON or nest deeper than `kMaxJSONNesting`.
JSON decodeJSON(const Data& data);
}  // namespace detail

/// Turns reply bytes into a reader.
struct OMCORE_API JSONParserUtil {
  /// The reader over the decoded object; absent when the bytes are not JSON or their top level is
  /// not an object (a top-level array, text or number decodes but gives absent). Never throws.
  static std::optional<JSONDictionary> jsonDictionary(const Data& from);
};

}  // namespace omcore
