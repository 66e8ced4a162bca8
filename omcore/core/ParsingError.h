#pragma once

#include <string>
#include <variant>

#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

/// A failure of the JSON reader. The payload is the key that was asked for, exactly as asked.
/// `JSONDictionary` throws only `valueNotFound`, for a missing key, a null and a value of another
/// shape alike.
struct OMCORE_API ParsingError : TaggedUnion<ParsingError> {
  enum class Case { valueNotFound, valueTypeMismatch };

  struct ValueNotFoundCase {
    std::string key;
    friend bool operator==(const ValueNotFoundCase&, const ValueNotFoundCase&) = default;
  };
  struct ValueTypeMismatchCase {
    std::string key;
    friend bool operator==(const ValueTypeMismatchCase&, const ValueTypeMismatchCase&) = default;
  };

  std::variant<ValueNotFoundCase, ValueTypeMismatchCase> value;

  static ParsingError valueNotFound(std::string key);
  static ParsingError valueTypeMismatch(std::string key);

  /// The key both cases carry.
  const std::string& key() const noexcept;

  friend bool operator==(const ParsingError&, const ParsingError&) = default;
};

/// Raised by parsers and record readers for a missing key or a value they cannot use.
struct OMCORE_API ParserGeneralError : TaggedUnion<ParserGeneralError> {
  enum class Case { importantKeyNotFound, keyNotFound, invalidValue };

  struct ImportantKeyNotFoundCase {
    std::string key;
    friend bool operator==(const ImportantKeyNotFoundCase&, const ImportantKeyNotFoundCase&) = default;
  };
  struct KeyNotFoundCase {
    friend bool operator==(const KeyNotFoundCase&, const KeyNotFoundCase&) = default;
  };
  struct InvalidValueCase {
    friend bool operator==(const InvalidValueCase&, const InvalidValueCase&) = default;
  };

  std::variant<ImportantKeyNotFoundCase, KeyNotFoundCase, InvalidValueCase> value;

  static ParserGeneralError importantKeyNotFound(std::string key);
  static ParserGeneralError keyNotFound();
  static ParserGeneralError invalidValue();

  friend bool operator==(const ParserGeneralError&, const ParserGeneralError&) = default;
};

/// "ParsingError.valueNotFound(\"id\")" and the like, for logs.
OMCORE_API std::string errorDescription(const ParsingError& e);
OMCORE_API std::string errorDescription(const ParserGeneralError& e);

}  // namespace omcore
