#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/JSONDictionary.h"

// The reading rules of the form meta's own keys and of its button entries. A text is a JSON
// string or a number in its text form; a Boolean is a JSON Boolean or the text "true"/"false"; an
// integer is a number with a whole value or a text that is wholly a decimal integer. Booleans are
// neither texts nor numbers here.

namespace omcore::detail {

inline std::optional<std::string> formMetaText(const JSONDictionary& dict, std::string_view key) {
  return dict.textAcceptingNumber(key);
}

inline std::optional<bool> formMetaBool(const JSONDictionary& dict, std::string_view key) {
  return dict.boolAcceptingText(key);
}

inline std::optional<std::int64_t> formMetaInteger(const JSONDictionary& dict, std::string_view key) {
  if (auto number = dict.integralNumber(key)) return number;
  return dict.integerFromText(key);
}

}  // namespace omcore::detail
