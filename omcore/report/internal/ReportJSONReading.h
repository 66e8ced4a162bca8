#pragma once

// The reading rules the report model's readers share, over `JSONDictionary`.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

/// A text, or a number as its text form; Booleans and other kinds refused.
inline std::optional<std::string> reportText(const JSONDictionary& object, std::string_view key) {
  return object.textAcceptingNumber(key);
}

/// As `reportText`, throwing `ParsingError::valueNotFound(key)` where it answers nothing.
inline std::string requiredReportText(const JSONDictionary& object, std::string_view key) {
  auto text = object.textAcceptingNumber(key);
  if (!text) throw Error(ParsingError::valueNotFound(std::string(key)));
  return std::move(*text);
}

/// A JSON Boolean or the text "true" or "false", else a throw of `ParsingError::valueNotFound`.
inline bool requiredReportBoolean(const JSONDictionary& object, std::string_view key) {
  auto value = object.boolAcceptingText(key);
  if (!value) throw Error(ParsingError::valueNotFound(std::string(key)));
  return *value;
}

/// A JSON integer or a text that is wholly a decimal integer.
inline std::optional<std::int64_t> reportInteger(const JSONDictionary& object, std::string_view key) {
  if (auto value = object.integer(key)) return value;
  return object.integerFromText(key);
}

inline std::int64_t requiredReportInteger(const JSONDictionary& object, std::string_view key) {
  auto value = reportInteger(object, key);
  if (!value) throw Error(ParsingError::valueNotFound(std::string(key)));
  return *value;
}

}  // namespace omcore::detail
