/*
 * Reads typed values by key out of a JSON object, through exact readers, lenient ones that also
 * convert related types, and getters that throw. A read starts in lookup, which treats a missing
 * key and a null value alike, and then applies a conversion rule that returns an optional; the
 * throwing getters turn an empty result into a ParsingError naming the key. The object is held as
 * shared const JSON, and nested dictionaries point into their parent's tree and keep it alive. Raw
 * bytes enter through JSONParserUtil::jsonDictionary, which bounds the nesting depth before it
 * parses.
 */
#include "omcore/core/JSONDictionary.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore {

namespace {

// 2^63: the first double past the int64 range (it is exactly representable, INT64_MAX is not).
constexpr double kTwoPow63 = 9223372036854775808.0;

[[noreturn]] void notFound(std::string_view key) { throw Error(ParsingError::valueNotFound(std::string(key))); }

/// A number written as an integer (no fraction or exponent) within the int64 range.
std::optional<std::int64_t> writtenInteger(const JSON& value) {
  // The parser stores non-negative integers as unsigned and negative ones as signed, so both types
  // count as integers here.
  switch (value.type()) {
    case JSON::value_t::number_integer: return value.get<std::int64_t>();
    case JSON::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      // Without this check 9223372036854775808 would wrap to a negative number in the cast below;
      // it gives nothing instead.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    default: return std::nullopt;
  }
}

/// A number whose value is an integer within the int64 range, however it was written.
std::optional<std::int64_t> wholeNumber(const JSON& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    // The range test has to come before the cast, which is undefined for a double outside int64.
    // The lower bound is included because -2^63 is INT64_MIN, the upper one excluded because 2^63
    // is one past INT64_MAX. So 3.0 and 1e3 pass, while 3.5 and 1e19 give nothing.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoPow63 || d >= kTwoPow63) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return writtenInteger(value);
}

/// As `wholeNumber`, true/false counting as 1/0, as the platform's number objects do.
std::optional<std::int64_t> integralNumberOrBoolean(const JSON& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return wholeNumber(value);
}

std::optional<double> anyNumber(const JSON& value) {
  switch (value.type()) {
    // Above 2^53 not every integer has a double of its own: 9007199254740993 comes back as
    // 9007199254740992. Large identifiers should be read as integers or text.
    case JSON::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case JSON::value_t::number_float: return value.get<double>();
    default: return std::nullopt;
  }
}

std::optional<double> anyNumberOrBoolean(const JSON& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  return anyNumber(value);
}

/// Base-10 integer text, whole: an optional sign, then digits only, within range.
std::optional<std::int64_t> parseInteger(std::string_view text) {
  // from_chars takes a minus sign but no plus, so the plus is removed by hand. A digit must follow
  // it, or "+-5" would be read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t result = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
  // Comparing `end` with the end of the text refuses leftovers, as in "12 " or "3.5"; a value past
  // int64 arrives as an error code.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return result;
}

/// Floating-point text, whole: an optional sign, digits with an optional point and exponent (or
/// inf / nan), no surrounding spaces, within range.
template <class F>
std::optional<F> floatingFromText(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Only a second sign is refused here, so "+.5" and "+inf" still reach from_chars.
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  F result = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, std::chars_format::general);
  // The range is that of F: "1e39" is read as a double but gives nothing as a float.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return result;
}

/// The text form of a number: integral values as plain digits, other values in their shortest
/// round-trip form. Nothing for anything but a number.
std::optional<std::string> numberText(const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case JSON::value_t::number_float: {
      double d = value.get<double>();
      // Integral values avoid to_chars because it picks the shorter notation: 100000.0 would
      // become "1e+05", whereas this branch gives "100000". The bounds keep the cast defined, so
      // 1e19 still goes to to_chars.
      if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwoPow63 && d < kTwoPow63) {
        return std::to_string(static_cast<std::int64_t>(d));
      }
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      if (ec != std::errc()) return value.dump();
      return std::string(buffer, end);
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> textOf(const JSON& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::string> textOrNumberText(const JSON& value) {
  if (value.is_string()) return value.get<std::string>();
  return numberText(value);
}

std::optional<std::string> textOrNumberOrBooleanText(const JSON& value) {
  // A boolean becomes "1" or "0", not "true" or "false", matching the numeric rules that count it
  // as 1 or 0.
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  return textOrNumberText(value);
}

std::optional<std::int64_t> integerOrIntegerText(const JSON& value) {
  if (std::optional<std::int64_t> n = integralNumberOrBoolean(value)) return n;
  // Text follows the stricter parseInteger: the number 42.0 is accepted above, but the text "42.0"
  // gives nothing here.
  if (value.is_string()) return parseInteger(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> numberOrNumberText(const JSON& value) {
  if (std::optional<double> d = anyNumberOrBoolean(value)) return d;
  if (value.is_string()) return floatingFromText<double>(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<bool> boolOrOneZeroOrText(const JSON& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    // The comparison is by value, so 1 and 1.0 are both true. Any other number, such as 2, gives
    // nothing; it does not count as true.
    std::optional<double> d = anyNumber(value);
    if (d == 1.0) return true;
    if (d == 0.0) return false;
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  return std::nullopt;
}

std::optional<bool> boolOrText(const JSON& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  return std::nullopt;
}

// Narrows by way of double: 0.1 is rounded to the nearest float, and 1e39 gives nothing. Infinity
// and NaN pass through.
std::optional<float> floatFromNumber(const JSON& value) {
  std::optional<double> d = anyNumberOrBoolean(value);
  if (!d) return std::nullopt;
  // A finite value past the float range has no float counterpart; converting it would be UB.
  if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(*d);
}

// Converts one array item for JSONDictionary::array. There is no general definition, so a new
// element type needs its own specialization below; JSONDictionary is the exception, handled in
// array itself.
template <class T>
std::optional<T> element(const JSON& value);

template <>
std::optional<std::string> element<std::string>(const JSON& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

template <>
std::optional<std::int64_t> element<std::int64_t>(const JSON& value) {
  return integralNumberOrBoolean(value);
}

template <>
std::optional<int> element<int>(const JSON& value) {
  std::optional<std::int64_t> n = integralNumberOrBoolean(value);
  // Compared in 64 bits before narrowing, so with a 32-bit int 3000000000 gives nothing instead of
  // a wrapped value.
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}

template <>
std::optional<std::map<std::string, std::string>> element<std::map<std::string, std::string>>(const JSON& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, std::string> result;
  for (const auto& [name, member] : value.items()) {
    // One member that is not a string, null included, refuses the whole map; skipping it would
    // hide the loss from the caller.
    if (!member.is_string()) return std::nullopt;
    result[name] = member.get<std::string>();
  }
  return result;
}

template <>
std::optional<std::vector<std::string>> element<std::vector<std::string>>(const JSON& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> result;
  result.reserve(value.size());
  for (const JSON& item : value) {
    if (!item.is_string()) return std::nullopt;
    result.push_back(item.get<std::string>());
  }
  return result;
}

// Accepts whatever it is given, null included, so an array of JSON is never refused because of its
// items.
template <>
std::optional<JSON> element<JSON>(const JSON& value) {
  return value;
}

}  // namespace

// Starts from an explicit empty object because a default JSON is null, which would break the rule
// that `object_` points at an object.
JSONDictionary::JSONDictionary() : object_(std::make_shared<const JSON>(JSON::object())) {}

// Takes the pointer unchecked: whoever calls it must already know that it points at an object, as
// ifObject and the callers of nested do.
JSONDictionary::JSONDictionary(Shared, std::shared_ptr<const JSON> object) : object_(std::move(object)) {}

namespace {

// Hands its argument back so that the check can run inside a member initializer, before the copy
// is made.
const JSON& checkedObject(const JSON& value) {
  if (!value.is_object()) throw Error(UsageError{"JSONDictionary wraps a JSON object only"});
  return value;
}

}  // namespace

JSONDictionary::JSONDictionary(const JSON& jsonDict) : object_(std::make_shared<const JSON>(checkedObject(jsonDict))) {}

JSONDictionary::JSONDictionary(JSON&& jsonDict) {
  // Checked before the move, so a refused value is still intact in the caller's hands.
  checkedObject(jsonDict);
  object_ = std::make_shared<const JSON>(std::move(jsonDict));
}

std::optional<JSONDictionary> JSONDictionary::ifObject(const JSON& value) {
  if (!value.is_object()) return std::nullopt;
  return JSONDictionary(Shared{}, std::make_shared<const JSON>(value));
}

// The type test comes before the move here too: when the result is empty, `value` has not been
// touched.
std::optional<JSONDictionary> JSONDictionary::ifObject(JSON&& value) {
  if (!value.is_object()) return std::nullopt;
  return JSONDictionary(Shared{}, std::make_shared<const JSON>(std::move(value)));
}

// The result is borrowed: it points into the shared tree and stays valid only while a dictionary
// sharing that tree exists. Copy from it, or wrap it with nested, before handing anything out.
const JSON* JSONDictionary::lookup(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

// `value` must lie inside the tree `object_` owns, since that ownership is all that keeps it
// alive. In return, even a small nested dictionary holds the whole decoded document in memory.
JSONDictionary JSONDictionary::nested(const JSON& value) const {
  // Shares ownership of the whole decoded object instead of copying the subtree.
  return JSONDictionary(Shared{}, std::shared_ptr<const JSON>(object_, &value));
}

namespace {

/// `rule` applied to a looked-up value; nothing when there is no value.
template <class Rule>
auto applyRule(const JSON* value, Rule rule) -> decltype(rule(*value)) {
  // `rule` must return an optional. Its refusal looks the same to the caller as a missing key.
  if (value == nullptr) return std::nullopt;
  return rule(*value);
}

template <class T>
T orNotFound(std::optional<T> value, std::string_view key) {
  // A value of the wrong type therefore raises the same error as a missing key.
  if (!value) notFound(key);
  return std::move(*value);
}

}  // namespace

// Exact readers.

std::optional<std::string> JSONDictionary::text(std::string_view key) const { return applyRule(lookup(key), textOf); }

std::optional<bool> JSONDictionary::boolean(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> JSONDictionary::integer(std::string_view key) const {
  // Goes by how the number was written: 5 is read but 5.0 gives nothing. integralNumber accepts
  // both.
  return applyRule(lookup(key), writtenInteger);
}

std::optional<double> JSONDictionary::number(std::string_view key) const { return applyRule(lookup(key), anyNumber); }

std::optional<JSONDictionary> JSONDictionary::object(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return nested(*value);
}

// All or nothing: [1, "x"] read as integers gives nothing, not [1]. An empty array gives an empty
// vector, which callers can tell from an absent one.
template <JSONArrayElement T>
std::optional<std::vector<T>> JSONDictionary::array(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_array()) return std::nullopt;
  std::vector<T> result;
  result.reserve(value->size());
  for (const JSON& item : *value) {
    // Dictionaries are built here and not in `element`, because nested needs this object's
    // ownership to share the tree.
    if constexpr (std::is_same_v<T, JSONDictionary>) {
      if (!item.is_object()) return std::nullopt;
      result.push_back(nested(item));
    } else {
      std::optional<T> converted = element<T>(item);
      if (!converted) return std::nullopt;
      result.push_back(std::move(*converted));
    }
  }
  return result;
}

// True for a value of whatever type except null, so a typed reader may still give nothing for the
// same key.
bool JSONDictionary::hasValue(std::string_view key) const { return lookup(key) != nullptr; }

std::string JSONDictionary::requiredText(std::string_view key) const { return orNotFound(text(key), key); }

bool JSONDictionary::requiredBoolean(std::string_view key) const { return orNotFound(boolean(key), key); }

// Lenient rules.

std::optional<std::string> JSONDictionary::textAcceptingNumber(std::string_view key) const {
  return applyRule(lookup(key), textOrNumberText);
}

std::optional<std::string> JSONDictionary::textAcceptingNumberOrBoolean(std::string_view key) const {
  const JSON* value = lookup(key);
  // Texts are by far the most common case: take them without the other checks.
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return applyRule(value, textOrNumberOrBooleanText);
}

std::optional<std::string> JSONDictionary::integerAsText(std::string_view key) const {
  const JSON* value = lookup(key);
  // Floats are refused even when whole, so 5.0 gives nothing. Unsigned values past int64 are kept:
  // 18446744073709551615 comes back with all its digits, as text has no range to exceed.
  if (value == nullptr || value->is_number_float() || !value->is_number()) return std::nullopt;
  return numberText(*value);
}

std::optional<std::int64_t> JSONDictionary::integerFromText(std::string_view key) const {
  const JSON* value = lookup(key);
  // Takes text only: "12" is read, while the number 12 gives nothing.
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return parseInteger(value->get_ref<const std::string&>());
}

std::optional<std::int64_t> JSONDictionary::integralNumber(std::string_view key) const {
  return applyRule(lookup(key), wholeNumber);
}

std::optional<std::int64_t> JSONDictionary::integerAcceptingBooleanOrText(std::string_view key) const {
  return applyRule(lookup(key), integerOrIntegerText);
}

std::optional<double> JSONDictionary::doubleAcceptingBooleanOrText(std::string_view key) const {
  return applyRule(lookup(key), numberOrNumberText);
}

std::optional<bool> JSONDictionary::boolAcceptingNumberOrText(std::string_view key) const {
  return applyRule(lookup(key), boolOrOneZeroOrText);
}

// Stricter than boolAcceptingNumberOrText: the numbers 1 and 0 give nothing here.
std::optional<bool> JSONDictionary::boolAcceptingText(std::string_view key) const {
  return applyRule(lookup(key), boolOrText);
}

bool JSONDictionary::isTrueAcceptingOneOrText(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) return false;
  // Folds absent, false and unusable values into false. A 1.0 written with a fraction lands in the
  // default branch and is false, although boolAcceptingNumberOrText reads it as true; the text "1"
  // is false as well.
  switch (value->type()) {
    case JSON::value_t::boolean: return value->get<bool>();
    case JSON::value_t::number_integer: return value->get<std::int64_t>() == 1;
    case JSON::value_t::number_unsigned: return value->get<std::uint64_t>() == 1;
    case JSON::value_t::string: return value->get_ref<const std::string&>() == "true";
    default: return false;
  }
}

bool JSONDictionary::isTrueWord(std::string_view key) const {
  const JSON* value = lookup(key);
  // Looks at text only, so a JSON true or the number 1 answers false.
  if (value == nullptr || !value->is_string()) return false;
  std::string word = value->get<std::string>();
  // Lowercases ASCII letters by hand, independent of the C locale. "YES" and "On" match; " yes"
  // does not, as nothing is trimmed.
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "true" || word == "1" || word == "yes" || word == "on";
}

// Throwing getters.

std::string JSONDictionary::stringValue(std::string_view key) const {
  // Numbers and booleans are converted on the way: 5 gives "5" and true gives "1". Use
  // requiredText where only a JSON string will do.
  return orNotFound(textAcceptingNumberOrBoolean(key), key);
}

std::int64_t JSONDictionary::intValue(std::string_view key) const {
  return orNotFound(integerAcceptingBooleanOrText(key), key);
}

std::int64_t JSONDictionary::int64Value(std::string_view key) const { return intValue(key); }

bool JSONDictionary::boolValue(std::string_view key) const { return orNotFound(boolAcceptingNumberOrText(key), key); }

double JSONDictionary::doubleValue(std::string_view key) const {
  return orNotFound(doubleAcceptingBooleanOrText(key), key);
}

float JSONDictionary::floatValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (value->is_number() || value->is_boolean()) return orNotFound(floatFromNumber(*value), key);
  // Parsed straight to float and not by way of doubleValue, so the text is rounded once and the
  // float range applies.
  if (value->is_string()) return orNotFound(floatingFromText<float>(value->get_ref<const std::string&>()), key);
  // Arrays and objects end here; notFound does not return, so the function needs no value after
  // it.
  notFound(key);
}

// Gives back the stored JSON value unconverted, so an integer, a float and a boolean can still be
// told apart.
JSON JSONDictionary::numberValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !(value->is_number() || value->is_boolean())) notFound(key);
  return *value;
}

JSON JSONDictionary::dictionary(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_object()) notFound(key);
  // Copies the subtree, so the result is independent of this dictionary. jsonDictionary avoids the
  // copy by sharing the tree.
  return *value;
}

JSONDictionary JSONDictionary::jsonDictionary(std::string_view key) const { return orNotFound(object(key), key); }

template <JSONArrayElement T>
std::vector<T> JSONDictionary::arrayValue(std::string_view key) const {
  return orNotFound(array<T>(key), key);
}

// The bodies of arrayValue and array are in this source file, so other sources can link only to
// the element types instantiated here. A new type needs a line for each of the two templates,
// besides its `element` specialization.
template std::vector<JSONDictionary> JSONDictionary::arrayValue<JSONDictionary>(std::string_view) const;
template std::vector<std::string> JSONDictionary::arrayValue<std::string>(std::string_view) const;
template std::vector<std::int64_t> JSONDictionary::arrayValue<std::int64_t>(std::string_view) const;
template std::vector<int> JSONDictionary::arrayValue<int>(std::string_view) const;
template std::vector<std::map<std::string, std::string>>
JSONDictionary::arrayValue<std::map<std::string, std::string>>(std::string_view) const;
template std::vector<std::vector<std::string>> JSONDictionary::arrayValue<std::vector<std::string>>(
    std::string_view) const;
template std::vector<JSON> JSONDictionary::arrayValue<JSON>(std::string_view) const;
template std::optional<std::vector<JSONDictionary>> JSONDictionary::array<JSONDictionary>(std::string_view) const;
template std::optional<std::vector<std::string>> JSONDictionary::array<std::string>(std::string_view) const;
template std::optional<std::vector<std::int64_t>> JSONDictionary::array<std::int64_t>(std::string_view) const;
template std::optional<std::vector<int>> JSONDictionary::array<int>(std::string_view) const;
template std::optional<std::vector<std::map<std::string, std::string>>>
JSONDictionary::array<std::map<std::string, std::string>>(std::string_view) const;
template std::optional<std::vector<std::vector<std::string>>> JSONDictionary::array<std::vector<std::string>>(
    std::string_view) const;
template std::optional<std::vector<JSON>> JSONDictionary::array<JSON>(std::string_view) const;

namespace detail {

// Gives a discarded value both for malformed text and for text nested too deeply, so callers test
// is_discarded once and need no handler for parse errors.
JSON decodeJSON(const Data& data) {
  // A linear pre-scan for nesting depth: brackets inside strings do not count.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  // Working on bytes is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
  // above and cannot be mistaken for a quote or a bracket.
  for (std::uint8_t byte : data) {
    if (inString) {
      // The byte after a backslash is skipped. In the string "a\"[" the escaped quote does not end
      // the string, so the bracket is not counted.
      if (escaped) {
        escaped = false;
      } else if (byte == '\\') {
        escaped = true;
      } else if (byte == '"') {
        inString = false;
      }
    } else if (byte == '"') {
      inString = true;
    } else if (byte == '[' || byte == '{') {
      // Exactly kMaxJSONNesting open levels pass and one more is refused, before any tree is
      // built.
      if (++depth > kMaxJSONNesting) return JSON(JSON::value_t::discarded);
    } else if (byte == ']' || byte == '}') {
      // Kinds are not matched and the depth may go below zero; the parser rejects such text at the
      // stray bracket.
      --depth;
    }
  }
  return JSON::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace detail

std::optional<JSONDictionary> JSONParserUtil::jsonDictionary(const Data& from) {
  JSON json = detail::decodeJSON(from);
  // A well-formed document whose top level is an array or a single value gives nothing too. Past
  // this test the constructor's own object check cannot throw.
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return JSONDictionary(std::move(json));
}

}  // namespace omcore
