/*
 * Converts between field kinds and the meta's integer codes through one table, and sorts kinds
 * into groups. A kind's position in the enum indexes the table, and the reverse lookup searches
 * that same table, so the two directions cannot disagree. The lenient reading adds a code range
 * and a fallback on top of the strict one.
 */
#include "omcore/form/model/FieldType.h"

#include <array>
#include <cstddef>

namespace omcore {

namespace {

// The code of each kind, in case order.
constexpr std::array<std::int64_t, 41> kFieldTypeCodes{
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,   13,   14,   15,   16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 32, 33, 40, 1100, 1101, 2600, 3900, 41, -1};

// `unknown` is the last enumerator, at 40, so the table needs 41 entries. A kind added without a
// code stops the build here; two codes in swapped places would not.
static_assert(kFieldTypeCodes.size() == static_cast<std::size_t>(FieldType::unknown) + 1);

}  // namespace

// The index is not range-checked, so `type` must be a declared enumerator. For example, `time` is
// at position 31, where the table holds 34.
std::int64_t rawValue(FieldType type) noexcept { return kFieldTypeCodes[static_cast<std::size_t>(type)]; }

std::optional<FieldType> fieldTypeFromRawValue(std::int64_t rawValue) noexcept {
  // The codes are distinct, so the first match is the only one. -1 is a listed code and gives
  // `unknown`, not an empty result.
  for (std::size_t index = 0; index < kFieldTypeCodes.size(); ++index) {
    if (kFieldTypeCodes[index] == rawValue) return static_cast<FieldType>(index);
  }
  return std::nullopt;
}

FieldType fieldTypeFromCode(std::int64_t code) noexcept {
  using enum FieldType;
  // These codes are not in the table, so without this test 35 would fall through to `singleLine`.
  if (code >= 35 && code <= 39) return quva;
  return fieldTypeFromRawValue(code).value_or(singleLine);
}

bool isTextField(FieldType type) noexcept {
  using enum FieldType;
  // A kind not listed here lands in the default, so a new enumerator is not a text kind until it
  // is added.
  switch (type) {
    case singleLine: case multiLine: case email: case richText: case number: case decimal:
    case percentage: case currency: case date: case dateTime: case formula: case notes: case time:
    case password: case quva:
      return true;
    default:
      return false;
  }
}

bool isNumberField(FieldType type) noexcept {
  using enum FieldType;
  return type == number || type == decimal || type == percentage || type == currency || type == autoNumber;
}

bool isChoiceField(FieldType type) noexcept { return isSingleSelectField(type) || isMultiSelectField(type); }

bool isSingleSelectField(FieldType type) noexcept {
  using enum FieldType;
  switch (type) {
    case dropdown: case radio: case crm: case usersSingleSelect: case integration: case picklist: case newRadio:
      return true;
    default:
      return false;
  }
}

bool isMultiSelectField(FieldType type) noexcept {
  using enum FieldType;
  return type == multiselect || type == checkbox || type == usersMultiSelect;
}

bool isCompositeField(FieldType type) noexcept { return type == FieldType::name || type == FieldType::address; }

bool isMediaField(FieldType type) noexcept {
  using enum FieldType;
  return type == image || type == fileUpload || type == signature || type == audio || type == video;
}

bool isHTMLTextField(FieldType type) noexcept { return type == FieldType::richText || type == FieldType::notes; }

}  // namespace omcore
