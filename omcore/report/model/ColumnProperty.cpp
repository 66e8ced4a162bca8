/*
 * Converts the display settings of a column to and from their raw integers and strings, and builds
 * the ColumnProperty union that carries one of them. The parsers return nothing for unrecognised
 * input, so the fallback is left to the caller, while the writers always return some text. The
 * factories tie each payload to its position in the variant.
 */
#include "omcore/report/model/ColumnProperty.h"

namespace omcore {

// The number is the enumerator's position, so reordering ColumnNumberFormat changes the meaning of
// raw values already in use.
int rawValue(ColumnNumberFormat format) noexcept { return static_cast<int>(format); }

std::optional<ColumnNumberFormat> columnNumberFormatFromRawValue(std::int64_t rawValue) noexcept {
  // The check runs on the 64-bit value before the cast, so a large number cannot wrap into range.
  // quoteDot (5) is the upper bound: 5 is accepted, 6 is not, and a format added after it needs
  // this bound moved.
  if (rawValue < 0 || rawValue > static_cast<std::int64_t>(ColumnNumberFormat::quoteDot)) return std::nullopt;
  return static_cast<ColumnNumberFormat>(rawValue);
}

const char* caseName(ColumnNumberFormat format) noexcept {
  if (format == ColumnNumberFormat::default_) return "default";
  // The explicit template argument selects the caseName template; a plain caseName(format) would
  // prefer this overload and recurse without end.
  return omcore::caseName<ColumnNumberFormat>(format);
}

std::string_view rawValue(AddressColumnProperty::Format format) noexcept {
  switch (format) {
    case AddressColumnProperty::Format::decimalCoordinates:
      return "SHOW_AS_DECIMAL_COORDINATES";
    case AddressColumnProperty::Format::dmsCoordinates:
      return "SHOW_AS_DMS_COORDINATES";
    case AddressColumnProperty::Format::text:
      break;
  }
  // Reached for text and also for a value outside the enumerators.
  return "SHOW_AS_TEXT";
}

// Matching is exact, so "show_as_text" gives nothing rather than text.
std::optional<AddressColumnProperty::Format> addressFormatFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "SHOW_AS_TEXT") return AddressColumnProperty::Format::text;
  if (rawValue == "SHOW_AS_DECIMAL_COORDINATES") return AddressColumnProperty::Format::decimalCoordinates;
  if (rawValue == "SHOW_AS_DMS_COORDINATES") return AddressColumnProperty::Format::dmsCoordinates;
  return std::nullopt;
}

std::string_view rawValue(AddressSubColumnProperty::CoordinateType type) noexcept {
  return type == AddressSubColumnProperty::CoordinateType::longitude ? "LONGITUDE" : "LATITUDE";
}

std::optional<AddressSubColumnProperty::CoordinateType> coordinateTypeFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "LATITUDE") return AddressSubColumnProperty::CoordinateType::latitude;
  if (rawValue == "LONGITUDE") return AddressSubColumnProperty::CoordinateType::longitude;
  return std::nullopt;
}

std::string_view rawValue(FormulaColumnProperty::DisplayType type) noexcept {
  return type == FormulaColumnProperty::DisplayType::plainText ? "plaintext" : "html";
}

std::optional<FormulaColumnProperty::DisplayType> formulaDisplayTypeFromRawValue(std::string_view rawValue) noexcept {
  if (rawValue == "html") return FormulaColumnProperty::DisplayType::html;
  if (rawValue == "plaintext") return FormulaColumnProperty::DisplayType::plainText;
  return std::nullopt;
}

// The indices 0 to 6 follow the order of both Case and the variant's alternatives, so inserting an
// alternative means renumbering here and in the default index 7 of none. Payloads that hold
// strings are moved, the small ones copied.
ColumnProperty ColumnProperty::time(TimeColumnProperty p) { return ColumnProperty(std::in_place_index<0>, std::move(p)); }
ColumnProperty ColumnProperty::address(AddressColumnProperty p) { return ColumnProperty(std::in_place_index<1>, p); }
ColumnProperty ColumnProperty::addressSubColumn(AddressSubColumnProperty p) {
  return ColumnProperty(std::in_place_index<2>, p);
}
ColumnProperty ColumnProperty::currency(CurrencyColumnProperty p) {
  return ColumnProperty(std::in_place_index<3>, std::move(p));
}
ColumnProperty ColumnProperty::number(NumberColumnProperty p) { return ColumnProperty(std::in_place_index<4>, p); }
ColumnProperty ColumnProperty::formula(FormulaColumnProperty p) { return ColumnProperty(std::in_place_index<5>, p); }
ColumnProperty ColumnProperty::subform(SubformColumnProperty p) { return ColumnProperty(std::in_place_index<6>, p); }
ColumnProperty ColumnProperty::none() { return ColumnProperty(); }

// A latitude or longitude sub-column is a separate case, addressSubColumn, so it is not a
// coordinate address here.
bool ColumnProperty::isCoordinateAddress() const noexcept {
  const auto* address = getIf<Case::address>();
  return address != nullptr && address->format != AddressColumnProperty::Format::text;
}

}  // namespace omcore
