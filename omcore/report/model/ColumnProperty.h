#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "omcore/platform/Export.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/report/model/ColumnType.h"

namespace omcore {

/// The grouping and decimal marks of a number column. The raw value is the position.
enum class ColumnNumberFormat { default_, commaDotWestern, commaDotIndian, spaceComma, dotComma, quoteDot };

OMCORE_API int rawValue(ColumnNumberFormat format) noexcept;
/// 0 to 5; nothing for any other integer.
OMCORE_API std::optional<ColumnNumberFormat> columnNumberFormatFromRawValue(std::int64_t rawValue) noexcept;
/// "default" for `default_`, the declared name otherwise.
OMCORE_API const char* caseName(ColumnNumberFormat format) noexcept;

struct OMCORE_API TimeColumnProperty {
  std::string timeZone;
  bool showSecond = false;
  bool is24Hour = false;
  std::string dateFormat;

  friend bool operator==(const TimeColumnProperty&, const TimeColumnProperty&) = default;
};

struct OMCORE_API AddressColumnProperty {
  /// "SHOW_AS_TEXT", "SHOW_AS_DECIMAL_COORDINATES", "SHOW_AS_DMS_COORDINATES".
  enum class Format { text, decimalCoordinates, dmsCoordinates };

  Format format = Format::text;
  bool linkToMap = true;

  friend bool operator==(const AddressColumnProperty&, const AddressColumnProperty&) = default;
};

OMCORE_API std::string_view rawValue(AddressColumnProperty::Format format) noexcept;
OMCORE_API std::optional<AddressColumnProperty::Format> addressFormatFromRawValue(std::string_view rawValue) noexcept;

/// The latitude or longitude part of an address.
struct OMCORE_API AddressSubColumnProperty {
  /// "LATITUDE", "LONGITUDE".
  enum class CoordinateType { latitude, longitude };

  CoordinateType coordinateType = CoordinateType::latitude;

  friend bool operator==(const AddressSubColumnProperty&, const AddressSubColumnProperty&) = default;
};

OMCORE_API std::string_view rawValue(AddressSubColumnProperty::CoordinateType type) noexcept;
OMCORE_API std::optional<AddressSubColumnProperty::CoordinateType> coordinateTypeFromRawValue(
    std::string_view rawValue) noexcept;

struct OMCORE_API CurrencyColumnProperty {
  ColumnNumberFormat format = ColumnNumberFormat::default_;
  /// The currency symbol.
  std::string symbol;

  friend bool operator==(const CurrencyColumnProperty&, const CurrencyColumnProperty&) = default;
};

struct OMCORE_API NumberColumnProperty {
  ColumnNumberFormat format = ColumnNumberFormat::default_;

  friend bool operator==(const NumberColumnProperty&, const NumberColumnProperty&) = default;
};

struct OMCORE_API FormulaColumnProperty {
  /// "html", "plaintext".
  enum class DisplayType { html, plainText };

  DisplayType displayType = DisplayType::html;

  friend bool operator==(const FormulaColumnProperty&, const FormulaColumnProperty&) = default;
};

OMCORE_API std::string_view rawValue(FormulaColumnProperty::DisplayType type) noexcept;
OMCORE_API std::optional<FormulaColumnProperty::DisplayType> formulaDisplayTypeFromRawValue(
    std::string_view rawValue) noexcept;

struct OMCORE_API SubformColumnProperty {
  /// The type a sub-form column is searched as: that of the field chosen for searching inside it.
  ColumnType searchType = ColumnType::unknown;

  friend bool operator==(const SubformColumnProperty&, const SubformColumnProperty&) = default;
};

/// The type-specific display settings of a column; `none` for the types that have none.
class OMCORE_API ColumnProperty : public TaggedUnion<ColumnProperty> {
 public:
  enum class Case { time, address, addressSubColumn, currency, number, formula, subform, none };
  struct NoneCase {
    friend bool operator==(const NoneCase&, const NoneCase&) = default;
  };

  std::variant<TimeColumnProperty, AddressColumnProperty, AddressSubColumnProperty, CurrencyColumnProperty,
               NumberColumnProperty, FormulaColumnProperty, SubformColumnProperty, NoneCase>
      value{std::in_place_index<7>};

  static ColumnProperty time(TimeColumnProperty p);
  static ColumnProperty address(AddressColumnProperty p);
  static ColumnProperty addressSubColumn(AddressSubColumnProperty p);
  static ColumnProperty currency(CurrencyColumnProperty p);
  static ColumnProperty number(NumberColumnProperty p);
  static ColumnProperty formula(FormulaColumnProperty p);
  static ColumnProperty subform(SubformColumnProperty p);
  static ColumnProperty none();

  /// `none`.
  ColumnProperty() = default;

  /// An address shown as decimal or DMS coordinates (its operators and sortability differ).
  bool isCoordinateAddress() const noexcept;

  friend bool operator==(const ColumnProperty&, const ColumnProperty&) = default;

 private:
  template <std::size_t I, class P>
  ColumnProperty(std::in_place_index_t<I> index, P&& payload) : value(index, std::forward<P>(payload)) {}
};

}  // namespace omcore
