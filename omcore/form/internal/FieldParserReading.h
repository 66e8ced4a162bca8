#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/platform/Error.h"

// Reading helpers the field parser's per-family files share.

namespace omcore::detail {

inline constexpr std::string_view kErrorWhileParsingField = "Error while parsing Field";

[[noreturn]] inline void throwFieldParsingError(std::string_view text) {
  throw Error(FormError::parsingError(std::string(text)));
}

/// A key's "text form": a JSON text, or the decimal text of a number (true/false as "1"/"0").
inline std::optional<std::string> fieldTextForm(const JSONDictionary& dictionary, std::string_view key) {
  return dictionary.textAcceptingNumberOrBoolean(key);
}

/// "initial" in text form, else "value" in text form, else nothing.
inline std::optional<std::string> fieldInitialOrValueText(const JSONDictionary& dictionary) {
  if (auto initial = fieldTextForm(dictionary, "initial")) return initial;
  return fieldTextForm(dictionary, "value");
}

/// A text value that starts with `text` as both its value and its previous value, its current
/// value and clipboard empty.
inline TextFieldValue fieldStartingTextValue(const std::string& text) {
  TextFieldValue value(text);
  value.setPreviousValue(text);
  return value;
}

}  // namespace omcore::detail
