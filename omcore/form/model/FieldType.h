#pragma once

#include <cstdint>
#include <optional>

#include "omcore/platform/Export.h"

namespace omcore {

/// The kind of a form field: the integer code the form meta sends under "type". The enumerators
/// are declared in case order (0 to 40); the predicates below are defined over that order, while
/// the meta's codes are what `rawValue` answers (note `time` 34 beside `audio` 32 and `video` 33,
/// `password` 40 and `ar` 41).
enum class FieldType {
  singleLine,
  multiLine,
  email,
  richText,
  number,
  decimal,
  percentage,
  currency,
  autoNumber,
  date,
  dateTime,
  dropdown,
  radio,
  multiselect,
  checkbox,
  decisionBox,
  url,
  image,
  fileUpload,
  formula,
  subForm,
  crm,
  externalLink,
  notes,
  signature,
  usersSingleSelect,
  phoneNumber,
  section,
  name,
  address,
  integration,
  time,
  audio,
  video,
  password,
  picklist,
  newRadio,
  usersMultiSelect,
  quva,
  ar,
  unknown,
};

/// The meta's code of a kind.
OMCORE_API std::int64_t rawValue(FieldType type) noexcept;

/// The kind whose code is `rawValue` exactly; nothing for any other integer.
OMCORE_API std::optional<FieldType> fieldTypeFromRawValue(std::int64_t rawValue) noexcept;

/// The lenient reading of a code that script replies use: never nothing. Codes 35 to 39 are the
/// AI-computed kind, a known code its kind, and any other code `singleLine`.
OMCORE_API FieldType fieldTypeFromCode(std::int64_t code) noexcept;

/// Single line, multi line, email, rich text, the four number kinds, date, date-time, formula,
/// notes, time, password and the AI-computed kind (neither auto-number nor phone number).
OMCORE_API bool isTextField(FieldType type) noexcept;
/// Number, decimal, percentage, currency and auto-number.
OMCORE_API bool isNumberField(FieldType type) noexcept;
/// Every kind whose value is picked from options (single and multiple selection).
OMCORE_API bool isChoiceField(FieldType type) noexcept;
/// Drop-down, radio, CRM, users single-select, integration, pick list and new radio.
OMCORE_API bool isSingleSelectField(FieldType type) noexcept;
/// Multi-select, checkbox and users multi-select.
OMCORE_API bool isMultiSelectField(FieldType type) noexcept;
/// Name and address.
OMCORE_API bool isCompositeField(FieldType type) noexcept;
/// Image, file upload, signature, audio and video (AR is not a media kind).
OMCORE_API bool isMediaField(FieldType type) noexcept;
/// Rich text and notes.
OMCORE_API bool isHTMLTextField(FieldType type) noexcept;

}  // namespace omcore
