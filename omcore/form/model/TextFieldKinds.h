#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/DateTimeFormatProperties.h"
#include "omcore/form/model/Field.h"
#include "omcore/form/model/FieldValues.h"
#include "omcore/form/model/UserInputProperties.h"
#include "omcore/platform/Export.h"

// The field kinds whose value is one text: single-line, e-mail and the number kinds; multi-line
// and rich text; date, date-time and time; formula, auto-number and phone number.

namespace omcore {

/// A day a date field accepts.
enum class WeekDay { sunday, monday, tuesday, wednesday, thursday, friday, saturday };
OMCORE_API std::int64_t rawValue(WeekDay day) noexcept;
/// 0 (sunday) to 6; nothing for any other integer.
OMCORE_API std::optional<WeekDay> weekDayFromRawValue(std::int64_t rawValue) noexcept;

/// The digit-group separator and decimal mark of a number field's display.
enum class NumberFormatType { default_, commaDotEnglish, commaDotIndia, spaceComma, dotComma, quoteDot };
OMCORE_API std::int64_t rawValue(NumberFormatType type) noexcept;
/// 0 to 5; nothing for any other integer.
OMCORE_API std::optional<NumberFormatType> numberFormatTypeFromRawValue(std::int64_t rawValue) noexcept;

/// A font size the rich-text editor offers; the raw value is the size text.
enum class RichTextFontSize { one, two, three, four, five, six, seven };
/// "8", "10", "12", "14", "18", "24", "36".
OMCORE_API std::string_view rawValue(RichTextFontSize size) noexcept;
OMCORE_API std::optional<RichTextFontSize> richTextFontSizeFromRawValue(std::string_view rawValue) noexcept;
/// Every size, in order.
OMCORE_API std::span<const RichTextFontSize> allRichTextFontSizes() noexcept;

/// A tool of the rich-text editor; the raw value is the editor's command name, matched exactly.
enum class RichTextTool {
  bold,
  italic,
  underline,
  strikeThrough,
  fontFamily,
  fontSize,
  outdent,
  indent,
  fontColor,
  bgColor,
  removeFormat,
  justifyLeft,
  justifyRight,
  justifyFull,
  justifyCenter,
  link,
  table,
  insertHorizontalRule,
  insertUnorderedList,
  insertOrderedList,
  subscript,
  superscript,
  code,
  insertHtml,
  quote,
};
/// The command name: lower case, except "insertHTML".
OMCORE_API std::string_view rawValue(RichTextTool tool) noexcept;
OMCORE_API std::optional<RichTextTool> richTextToolFromRawValue(std::string_view rawValue) noexcept;
/// Every tool, in order.
OMCORE_API std::span<const RichTextTool> allRichTextTools() noexcept;

/// A font the rich-text editor offers: the name it shows and the font-family text it writes.
struct OMCORE_API RichTextFontFamily {
  std::string displayName;
  std::string htmlString;

  friend bool operator==(const RichTextFontFamily&, const RichTextFontFamily&) = default;
};

/// What the rich-text editor of a field offers.
struct OMCORE_API RichTextEditorProperties {
  std::vector<RichTextTool> tools;
  std::vector<RichTextFontFamily> fontFamilies;
  std::vector<RichTextFontSize> fontSizes;

  friend bool operator==(const RichTextEditorProperties&, const RichTextEditorProperties&) = default;
};

/// The time window a date-time or time field accepts, as the meta's texts.
struct OMCORE_API AllowedHours {
  std::string from;
  std::string to;

  friend bool operator==(const AllowedHours&, const AllowedHours&) = default;
};

/// The currency settings an AI-computed field carries when its result is a currency.
struct OMCORE_API CurrencyInfo {
  std::int64_t currencyType = 0;
  std::string currencyDisplayText;
  std::string currencySymbol;
  std::string currencyName;

  friend bool operator==(const CurrencyInfo&, const CurrencyInfo&) = default;
};

/// The date settings an AI-computed field carries when its result is a date.
struct OMCORE_API DateFormatInfo {
  std::string dateFormat;
  std::string timeZone;
  bool is24HourFormat = false;

  friend bool operator==(const DateFormatInfo&, const DateFormatInfo&) = default;
};

// ---------------------------------------------------------------------------------------------
// Families. Each holds the members its kinds share.

/// Single-line, e-mail and the number kinds (not auto-number).
class OMCORE_API SingleLineFieldProtocol : public FieldProtocol, public UserInputPropertiesProtocol {
 public:
  std::int64_t maximumCharacters = 0;
  TextFieldValue fieldValue;

  using FieldProtocol::FieldProtocol;
};

/// Multi-line and rich text.
class OMCORE_API MultiLineFieldProtocol : public FieldProtocol, public UserInputPropertiesProtocol {
 public:
  TextFieldValue fieldValue;

  using FieldProtocol::FieldProtocol;
};

/// Date and date-time.
class OMCORE_API DateProtocol : public FieldProtocol {
 public:
  /// The form's date and time display settings, one value shared by all its date fields.
  DateTimeFormatProperties dateTimeFormatProperties;
  TextFieldValue fieldValue;

  using FieldProtocol::FieldProtocol;
};

// ---------------------------------------------------------------------------------------------
// Kinds.

class OMCORE_API SingleLineField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::singleLine;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API EmailField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::email;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API NumberField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::number;
  NumberFormatType numberFormat = NumberFormatType::default_;
  std::int64_t decimalLength = 0;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API DecimalField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::decimal;
  std::int64_t decimalLength = 0;
  NumberFormatType numberFormat = NumberFormatType::default_;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API PercentField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::percent;
  std::int64_t decimalLength = 0;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API CurrencyField final : public SingleLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::currency;
  std::int64_t decimalLength = 0;
  std::int64_t currencyType = 0;
  std::string currencyDisplayText;
  std::optional<std::string> currencySymbol;
  NumberFormatType numberFormat = NumberFormatType::default_;
  std::string currencyName;
  using SingleLineFieldProtocol::SingleLineFieldProtocol;
};

class OMCORE_API MultiLineField final : public MultiLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::multiLine;
  using MultiLineFieldProtocol::MultiLineFieldProtocol;
};

class OMCORE_API RichTextField final : public MultiLineFieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::richText;
  RichTextEditorProperties editorProperties;
  using MultiLineFieldProtocol::MultiLineFieldProtocol;
};

class OMCORE_API DateField final : public DateProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::date;
  std::vector<WeekDay> allowedDays;
  using DateProtocol::DateProtocol;
};

class OMCORE_API DateTimeField final : public DateProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::dateTime;
  std::vector<WeekDay> allowedDays;
  std::string timeDisplayOption;
  std::int64_t minuteInterval = 0;
  std::optional<AllowedHours> allowedHours;
  using DateProtocol::DateProtocol;
};

/// Not a date kind: no allowed days, and its format settings are fixed once built.
class OMCORE_API TimeField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::time;
  TimeField() = default;
  explicit TimeField(FieldBase base, DateTimeFormatProperties formatProperties = {});

  TextFieldValue fieldValue;
  std::int64_t minuteInterval = 0;
  std::string timeDisplayOption;
  std::optional<AllowedHours> allowedHours;

  const DateTimeFormatProperties& dateTimeFormatProperties() const noexcept { return dateTimeFormatProperties_; }

 private:
  DateTimeFormatProperties dateTimeFormatProperties_;
};

class OMCORE_API FormulaField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::formula;
  TextFieldValue fieldValue;
  using FieldProtocol::FieldProtocol;
};

class OMCORE_API AutoNumberField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::autoNumber;
  using FieldProtocol::FieldProtocol;
};

/// A number text with a country choice.
class OMCORE_API PhoneNumberField final : public FieldProtocol {
 public:
  static constexpr FieldKind kind = FieldKind::phoneNumber;
  TextFieldValue numberFieldValue;
  SingleSelectChoiceFieldValue countryFieldValue;
  std::string defaultCountry;
  std::vector<std::string> allowedCountries;
  using FieldProtocol::FieldProtocol;
};

}  // namespace omcore
