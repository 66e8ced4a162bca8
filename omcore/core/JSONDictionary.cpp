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

/// A JSON number (true/false counting as 1/0, as the platform's number objects do) whose value
/// is an integer within the int64 range.
std::optional<std::int64_t> integralNumber(const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::boolean: return value.get<bool>() ? 1 : 0;
    case JSON::value_t::number_integer: return value.get<std::int64_t>();
    case JSON::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(u);
    }
    case JSON::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoPow63 || d >= kTwoPow63) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
  }
}

std::optional<double> anyNumber(const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
    case JSON::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case JSON::value_t::number_float: return value.get<double>();
    default: return std::nullopt;
  }
}

/// Base-10 integer text, whole: an optional sign, then digits only, within range.
std::optional<std::int64_t> integerFromText(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  std::int64_t result = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return result;
}

/// Floating-point text, whole: an optional sign, digits with an optional point and exponent (or
/// inf / nan), no surrounding spaces, within range.
template <class F>
std::optional<F> floatingFromText(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  F result = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return result;
}

/// The text form of a number: integers as plain digits, other values in their shortest
/// round-trip form.
std::string numberText(const JSON& value) {
  switch (value.type()) {
    case JSON::value_t::boolean: return value.get<bool>() ? "1" : "0";
    case JSON::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case JSON::value_t::number_float: {
      double d = value.get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && d >= -kTwoPow63 && d < kTwoPow63) {
        return std::to_string(static_cast<std::int64_t>(d));
      }
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      if (ec != std::errc()) return value.dump();
      return std::string(buffer, end);
    }
    default: return {};
  }
}

std::optional<float> floatFromNumber(const JSON& value) {
  std::optional<double> d = anyNumber(value);
  if (!d) return std::nullopt;
  // A finite value past the float range has no float counterpart; converting it would be UB.
  if (std::isfinite(*d) && std::fabs(*d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::nullopt;
  }
  return static_cast<float>(*d);
}

template <class T>
std::optional<T> element(const JSON& value);

template <>
std::optional<std::string> element<std::string>(const JSON& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

template <>
std::optional<std::int64_t> element<std::int64_t>(const JSON& value) {
  return integralNumber(value);
}

template <>
std::optional<int> element<int>(const JSON& value) {
  std::optional<std::int64_t> n = integralNumber(value);
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*n);
}

template <>
std::optional<std::map<std::string, std::string>> element<std::map<std::string, std::string>>(const JSON& value) {
  if (!value.is_object()) return std::nullopt;
  std::map<std::string, std::string> result;
  for (const auto& [name, member] : value.items()) {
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

template <>
std::optional<JSON> element<JSON>(const JSON& value) {
  return value;
}

}  // namespace

JSONDictionary::JSONDictionary() : object_(std::make_shared<const JSON>(JSON::object())) {}

JSONDictionary::JSONDictionary(JSON jsonDict) {
  if (!jsonDict.is_object()) throw std::invalid_argument("JSONDictionary wraps a JSON object only");
  object_ = std::make_shared<const JSON>(std::move(jsonDict));
}

const JSON* JSONDictionary::lookup(std::string_view key) const {
  auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

std::string JSONDictionary::stringValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number() || value->is_boolean()) return numberText(*value);
  notFound(key);
}

std::int64_t JSONDictionary::intValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (std::optional<std::int64_t> n = integralNumber(*value)) return *n;
  if (value->is_string()) {
    if (std::optional<std::int64_t> n = integerFromText(value->get_ref<const std::string&>())) return *n;
  }
  notFound(key);
}

std::int64_t JSONDictionary::int64Value(std::string_view key) const { return intValue(key); }

bool JSONDictionary::boolValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) {
    std::optional<double> d = anyNumber(*value);
    if (d == 1.0) return true;
    if (d == 0.0) return false;
    notFound(key);
  }
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  notFound(key);
}

double JSONDictionary::doubleValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (std::optional<double> d = anyNumber(*value)) return *d;
  if (value->is_string()) {
    if (std::optional<double> d = floatingFromText<double>(value->get_ref<const std::string&>())) return *d;
  }
  notFound(key);
}

float JSONDictionary::floatValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr) notFound(key);
  if (value->is_number() || value->is_boolean()) {
    if (std::optional<float> f = floatFromNumber(*value)) return *f;
    notFound(key);
  }
  if (value->is_string()) {
    if (std::optional<float> f = floatingFromText<float>(value->get_ref<const std::string&>())) return *f;
  }
  notFound(key);
}

JSON JSONDictionary::numberValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !(value->is_number() || value->is_boolean())) notFound(key);
  return *value;
}

JSON JSONDictionary::dictionary(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_object()) notFound(key);
  return *value;
}

JSONDictionary JSONDictionary::jsonDictionary(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_object()) notFound(key);
  // Shares ownership of the whole decoded object instead of copying the subtree.
  return JSONDictionary(Shared{}, std::shared_ptr<const JSON>(object_, value));
}

template <JSONArrayElement T>
std::vector<T> JSONDictionary::arrayValue(std::string_view key) const {
  const JSON* value = lookup(key);
  if (value == nullptr || !value->is_array()) notFound(key);
  std::vector<T> result;
  result.reserve(value->size());
  for (const JSON& item : *value) {
    if constexpr (std::is_same_v<T, JSONDictionary>) {
      if (!item.is_object()) notFound(key);
      result.push_back(JSONDictionary(Shared{}, std::shared_ptr<const JSON>(object_, &item)));
    } else {
      std::optional<T> converted = element<T>(item);
      if (!converted) notFound(key);
      result.push_back(std::move(*converted));
    }
  }
  return result;
}

template std::vector<JSONDictionary> JSONDictionary::arrayValue<JSONDictionary>(std::string_view) const;
template std::vector<std::string> JSONDictionary::arrayValue<std::string>(std::string_view) const;
template std::vector<std::int64_t> JSONDictionary::arrayValue<std::int64_t>(std::string_view) const;
template std::vector<int> JSONDictionary::arrayValue<int>(std::string_view) const;
template std::vector<std::map<std::string, std::string>>
JSONDictionary::arrayValue<std::map<std::string, std::string>>(std::string_view) const;
template std::vector<std::vector<std::string>> JSONDictionary::arrayValue<std::vector<std::string>>(
    std::string_view) const;
template std::vector<JSON> JSONDictionary::arrayValue<JSON>(std::string_view) const;

namespace detail {

JSON decodeJSON(const Data& data) {
  // A linear pre-scan for nesting depth: brackets inside strings do not count.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::uint8_t byte : data) {
    if (inString) {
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
      if (++depth > kMaxJSONNesting) return JSON(JSON::value_t::discarded);
    } else if (byte == ']' || byte == '}') {
      --depth;
    }
  }
  return JSON::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace detail

std::optional<JSONDictionary> JSONParserUtil::jsonDictionary(const Data& from) {
  JSON json = detail::decodeJSON(from);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return JSONDictionary(std::move(json));
}

}  // namespace omcore
