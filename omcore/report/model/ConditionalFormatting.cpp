/*
 * Reads the style of a formatting rule from JSON and turns it into text attributes. Reading keeps
 * colours as plain texts and reduces the decorations to flags; a colour is checked only when the
 * attribute list is built, so a malformed one stays stored but adds no attribute. Both ways of
 * formatting a string end in that same list, laid over a copy of the text.
 */
#include "omcore/report/model/ConditionalFormatting.h"

#include <algorithm>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/report/internal/ReportJSONReading.h"

namespace omcore {

namespace {

// Plain range comparisons accept any `char`, including a negative one from a non-ASCII byte, which
// `std::isxdigit` must not be given.
bool isFormattingHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only "#" and six hexadecimal digits make a colour: the platform's reader would also take a
// partly hexadecimal text ("#12345G" as 0x012345), which is no colour the server means.
std::optional<Color> formattingColor(const std::optional<std::string>& text) {
  // The order matters: the length test makes index 0 valid. Seven characters exactly also rules
  // out "#f00" and "#FF000080".
  if (!text || text->size() != 7 || (*text)[0] != '#') return std::nullopt;
  if (!std::all_of(text->begin() + 1, text->end(), isFormattingHexDigit)) return std::nullopt;
  return colorFromHexString(*text, 1.0);
}

}  // namespace

FormattingOptions::FormattingOptions(const JSONDictionary& jsonObject)
    : backgroundColor(detail::reportText(jsonObject, "background-color")),
      foregroundColor(detail::reportText(jsonObject, "color")),
      iconName(detail::reportText(jsonObject, "map-icon")),
      iconColor(detail::reportText(jsonObject, "map-icon-color")) {
  // An absent entry becomes an empty text, in which no search below finds anything, so its flags
  // stay false.
  const auto decoration = detail::reportText(jsonObject, "text-decoration").value_or("");
  const auto style = detail::reportText(jsonObject, "font-style").value_or("");
  const auto weight = detail::reportText(jsonObject, "font-weight").value_or("");
  underline = decoration.find("underline") != std::string::npos;
  strikeThrough = decoration.find("line-through") != std::string::npos;
  italic = style.find("italic") != std::string::npos;
  // A substring test, so "extrabolder" counts as bold, while the number 700 becomes the text "700"
  // and does not.
  bold = weight.find("bold") != std::string::npos;
}

TextAttributeMap ConditionalFormatting::formattingAttributes(const Font& with) const {
  TextAttributeMap attributes;
  if (auto color = formattingColor(formattingOptions.backgroundColor)) {
    attributes.push_back({TextAttributeKey::backgroundColor, *color});
  }
  if (auto color = formattingColor(formattingOptions.foregroundColor)) {
    attributes.push_back({TextAttributeKey::foregroundColor, *color});
  }
  if (formattingOptions.underline) attributes.push_back({TextAttributeKey::underlineStyle, std::int64_t{1}});
  if (formattingOptions.strikeThrough) {
    attributes.push_back({TextAttributeKey::strikethroughStyle, std::int64_t{1}});
  }
  Font font = with;
  // The combined case must come first; otherwise a rule with both flags would stop at italic and
  // lose the bold.
  if (formattingOptions.italic && formattingOptions.bold) {
    font = getBoldItalicFont(with);
  } else if (formattingOptions.italic) {
    font = getItalicFont(with);
  } else if (formattingOptions.bold) {
    font = getBoldFont(with);
  }
  // Added even when no variant applies, so the list is never empty and a font already in the text
  // gives way to one based on `with`.
  attributes.push_back({TextAttributeKey::font, font});
  return attributes;
}

AttributedString ConditionalFormatting::formattedString(std::string_view for_, const Font& with) const {
  return formattedString(AttributedString(std::string(for_)), with);
}

AttributedString ConditionalFormatting::formattedString(const AttributedString& for_, const Font& with) const {
  AttributedString copy = for_;
  copy.addAttributes(formattingAttributes(with));
  return copy;
}

int rawValue(ConditionalFormatting::FormattingType type) noexcept {
  switch (type) {
    case ConditionalFormatting::FormattingType::field:
      return 1;
    case ConditionalFormatting::FormattingType::event:
      return 2;
    case ConditionalFormatting::FormattingType::map:
      return 3;
    case ConditionalFormatting::FormattingType::unknown:
      break;
  }
  // Also reached by a value outside the enumerators.
  return -1;
}

std::optional<ConditionalFormatting::FormattingType> formattingTypeFromRawValue(std::int64_t rawValue) noexcept {
  switch (rawValue) {
    case 1:
      return ConditionalFormatting::FormattingType::field;
    case 2:
      return ConditionalFormatting::FormattingType::event;
    case 3:
      return ConditionalFormatting::FormattingType::map;
    // -1 is a recognised number meaning `unknown`, whereas 0 gives no value at all; callers must
    // keep the two apart.
    case -1:
      return ConditionalFormatting::FormattingType::unknown;
    default:
      return std::nullopt;
  }
}

}  // namespace omcore
