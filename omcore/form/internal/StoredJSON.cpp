/*
 * Turns a parsed JSON value into a C++ value only when its type fits, and otherwise throws a
 * `ParsingError` that carries the caller's key. Reading takes two steps: a member is looked up
 * first, then the value found goes through the reader for its type. The key passed to that reader
 * serves the error alone and plays no part in the reading.
 */
#include "omcore/form/internal/StoredJSON.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

void requireStoredObject(const JSON& json, const std::string& key) {
  if (!json.is_object()) throw Error(ParsingError::valueTypeMismatch(key));
}

// The pointer leads into `object`, so it must not outlive it.
const JSON* storedMemberIfPresent(const JSON& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

const JSON& storedMember(const JSON& object, const std::string& key) {
  const JSON* value = storedMemberIfPresent(object, key);
  if (value == nullptr) throw Error(ParsingError::valueNotFound(key));
  return *value;
}

std::string storedText(const JSON& value, const std::string& key) {
  if (!value.is_string()) throw Error(ParsingError::valueTypeMismatch(key));
  return value.get<std::string>();
}

bool storedBoolean(const JSON& value, const std::string& key) {
  if (!value.is_boolean()) throw Error(ParsingError::valueTypeMismatch(key));
  return value.get<bool>();
}

std::int64_t storedInteger(const JSON& value, const std::string& key) {
  // 2^63 is exact as a double, while the largest int64, 2^63 - 1, is not and would round up to it.
  // So the upper bound below is strict and the lower one, -2^63, is inclusive.
  constexpr double kTwoPow63 = 9223372036854775808.0;
  switch (value.type()) {
    case JSON::value_t::number_integer: return value.get<std::int64_t>();
    case JSON::value_t::number_unsigned: {
      const auto unsignedValue = value.get<std::uint64_t>();
      // The parser stores a non-negative integer as unsigned, so a parsed 7 comes this way; 2^63
      // and above fall through to the throw.
      if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(unsignedValue);
      }
      break;
    }
    case JSON::value_t::number_float: {
      const double number = value.get<double>();
      // The range test has to precede the cast, which is undefined for a double outside int64.
      // 12.0 passes and 12.5 fails at `trunc`.
      if (std::isfinite(number) && std::trunc(number) == number && number >= -kTwoPow63 && number < kTwoPow63) {
        return static_cast<std::int64_t>(number);
      }
      break;
    }
    default: break;
  }
  throw Error(ParsingError::valueTypeMismatch(key));
}

double storedDouble(const JSON& value, const std::string& key) {
  switch (value.type()) {
    case JSON::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    case JSON::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case JSON::value_t::number_float: return value.get<double>();
    default: throw Error(ParsingError::valueTypeMismatch(key));
  }
}

const JSON& storedArray(const JSON& value, const std::string& key) {
  if (!value.is_array()) throw Error(ParsingError::valueTypeMismatch(key));
  return value;
}

std::optional<std::string> optionalStoredText(const JSON& object, const std::string& key) {
  const JSON* value = storedMemberIfPresent(object, key);
  if (value == nullptr) return std::nullopt;
  return storedText(*value, key);
}

}  // namespace omcore::detail
