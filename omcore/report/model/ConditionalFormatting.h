#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/Font.h"
#include "omcore/report/model/AttributedString.h"

namespace omcore {

class JSONDictionary;

/// The style of a conditional-formatting rule. Colours are kept as received ("#" and six
/// hexadecimal digits when well formed) and checked only when attributes are made.
struct OMCORE_API FormattingOptions {
  FormattingOptions() = default;
  /// Reads "background-color", "color", "map-icon" and "map-icon-color" as texts (a number as its
  /// text form; anything else is absent), and sets `underline` and `strikeThrough` when
  /// "text-decoration" contains "underline" or "line-through", `italic` when "font-style" contains
  /// "italic" and `bold` when "font-weight" contains "bold" (case-sensitive substring tests).
  /// Never fails.
  explicit FormattingOptions(const JSONDictionary& jsonObject);

  std::optional<std::string> backgroundColor;
  std::optional<std::string> foregroundColor;
  bool strikeThrough = false;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  /// The map-marker icon and its colour.
  std::optional<std::string> iconName;
  std::optional<std::string> iconColor;

  friend bool operator==(const FormattingOptions&, const FormattingOptions&) = default;
};

/// A conditional-formatting rule of a report: the columns it styles and the style.
struct OMCORE_API ConditionalFormatting {
  enum class FormattingType { field, event, map, unknown };

  std::string ruleID;
  std::string ruleName;
  /// The link names of the styled columns, in the server's order.
  std::vector<std::string> fieldLinkNames;
  FormattingOptions formattingOptions;
  bool isCriteriaBased = false;
  FormattingType formatType = FormattingType::unknown;

  /// The attributes of this rule's style for text in `with` (the base font), in this order: the
  /// background colour and the text colour (each only for a colour text of "#" and six
  /// hexadecimal digits, read with alpha 1), underline style 1, strike-through style 1, and always
  /// the font: the bold-italic, italic or bold variant of the base font, or the base font itself.
  TextAttributeMap formattingAttributes(const Font& with) const;

  /// The text with this rule's attributes over its whole length.
  AttributedString formattedString(std::string_view for_, const Font& with) const;
  /// A copy of the attributed text with this rule's attributes over its whole length: attributes
  /// of other kinds stay, those of the same kinds are replaced. The argument is not changed.
  AttributedString formattedString(const AttributedString& for_, const Font& with) const;

  friend bool operator==(const ConditionalFormatting&, const ConditionalFormatting&) = default;
};

/// 1 `field`, 2 `event`, 3 `map`, -1 `unknown`.
OMCORE_API int rawValue(ConditionalFormatting::FormattingType type) noexcept;
/// Those four numbers; nothing for any other (0 included).
OMCORE_API std::optional<ConditionalFormatting::FormattingType> formattingTypeFromRawValue(
    std::int64_t rawValue) noexcept;

}  // namespace omcore
