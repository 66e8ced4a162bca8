#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldType.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/TextFieldKinds.h"
#include "omcore/platform/Export.h"

// The AI-computed field: a field whose value the server computes, either kept as one text or
// shown through an inner field of the kind of value it computes.

namespace omcore {

/// The kinds of file an AI input field accepts.
enum class QuvaFileTypes { pdf = 1, image = 2, unknown = 9999 };
/// 1, 2 or 9999.
OMCORE_API std::int64_t rawValue(QuvaFileTypes type) noexcept;
/// 1 gives `pdf`, 2 `image`; nothing for any other integer, 9999 included (the meta's lists drop
/// the numbers they do not know).
OMCORE_API std::optional<QuvaFileTypes> quvaFileTypesFromRawValue(std::int64_t rawValue) noexcept;

/// An AI-computed field. A plain one keeps its result in `fieldValue`. A custom one
/// (`isCustomQuvaField`) holds the result in `customQuvaField`, an ordinary field of the kind
/// `baseFieldType` names, always disabled, so the host shows and reads it as that kind; the three
/// operations below build it and move text in and out of it, and do nothing for a plain field.
class OMCORE_API QuvaField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::quva;

  /// The kind of value the AI computes.
  FieldType baseFieldType = FieldType::singleLine;
  /// The link names of the fields whose values the AI reads.
  std::vector<std::string> dependentFields;
  /// The result as text.
  TextFieldValue fieldValue;
  /// The inner field of a custom AI field.
  std::optional<Field> customQuvaField;
  std::optional<DateFormatInfo> dateFormatInfo;
  /// The maximum characters of a text or number result.
  std::int64_t maxChar = 255;
  /// The decimal places of a decimal, percent or currency result.
  std::int64_t decimalLength = 0;
  bool isCustomQuvaField = false;
  std::optional<CurrencyInfo> currencyInfo;
  NumberFormatType numberFormat = NumberFormatType::default_;

  using FieldProtocol::FieldProtocol;

  /// The text that stands for no value in a custom AI field ("-NA-" unless the host changes it).
  /// Safe to read and set from any thread.
  static std::string quvaFieldEmptyDefaulValue();
  static void setQuvaFieldEmptyDefaulValue(std::string value);

  /// For a custom field, builds the inner field of `baseFieldType` from this field's base (its
  /// `fieldType` set to the base kind) and format members, replacing any earlier one: the text,
  /// number, date, date-time, time and phone kinds. For another base kind the inner field stays as
  /// it was. Any inner field is then disabled. Does nothing for a plain field.
  void createCustomQuvaField();

  /// The inner field's value as text: the text value of a text, number, date or time kind, the
  /// address of a URL field, the number of a phone field. Nothing for a plain field, without an
  /// inner field, for another base kind, or when the inner field is not of the base kind.
  std::optional<TextFieldValue> getCustomQuvaFieldValue() const;

  /// Puts `textValue` whole into the inner field (as `getCustomQuvaFieldValue` reads it) and
  /// disables the inner field; changes nothing for a plain field, without an inner field, for
  /// another base kind, or when the inner field is not of the base kind.
  void setCustomQuvaFieldValue(const TextFieldValue& textValue);
};

}  // namespace omcore
