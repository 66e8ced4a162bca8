/*
 * Maps the enums of the text-like field kinds to their raw values and back. Week days and number
 * formats use the enumerator's integer, with a range check on the way in, while rich-text sizes
 * and tools use text tables whose positions mirror the enumerators. The tables are constant, so
 * the views and spans handed out stay valid for the whole run of the program. A raw value that
 * fits no enumerator comes back as an empty optional.
 */
#include "omcore/form/model/TextFieldKinds.h"

#include <array>

namespace omcore {

namespace {

// Position is the link to the enum: index 3 holds "14", the text of RichTextFontSize::four.
// Reordering either side alone would change the meaning of stored sizes.
constexpr std::array<std::string_view, 7> kRichTextFontSizeTexts{"8", "10", "12", "14", "18", "24", "36"};
constexpr std::array<RichTextFontSize, 7> kAllRichTextFontSizes{
    RichTextFontSize::one,  RichTextFontSize::two, RichTextFontSize::three, RichTextFontSize::four,
    RichTextFontSize::five, RichTextFontSize::six, RichTextFontSize::seven};

// Must follow the order of RichTextTool exactly. With fewer than 25 texts, the remaining slots
// would be empty views, and an empty text would then match a tool.
constexpr std::array<std::string_view, 25> kRichTextToolTexts{
    "bold",          "italic",          "underline",        "strikethrough",       "fontfamily",
    "fontsize",      "outdent",         "indent",           "fontcolor",           "bgcolor",
    "removeformat",  "justifyleft",     "justifyright",     "justifyfull",         "justifycenter",
    "link",          "table",           "inserthorizontalrule", "insertunorderedlist", "insertorderedlist",
    "subscript",     "superscript",     "code",             "insertHTML",          "quote"};

// Casts each index to its enumerator, which works because RichTextTool numbers its 25 tools from 0
// without gaps.
constexpr auto kAllRichTextTools = [] {
  std::array<RichTextTool, 25> tools{};
  for (std::size_t index = 0; index < tools.size(); ++index) tools[index] = static_cast<RichTextTool>(index);
  return tools;
}();

// Linear search by exact, case-sensitive comparison; the index found becomes the enumerator.
template <class E, std::size_t N>
std::optional<E> caseOfText(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t index = 0; index < N; ++index) {
    if (texts[index] == text) return static_cast<E>(index);
  }
  return std::nullopt;
}

}  // namespace

std::int64_t rawValue(WeekDay day) noexcept { return static_cast<std::int64_t>(day); }

std::optional<WeekDay> weekDayFromRawValue(std::int64_t rawValue) noexcept {
  // Checked before the cast, so that only declared days get through; a new enumerator needs the
  // upper bound raised.
  if (rawValue < 0 || rawValue > 6) return std::nullopt;
  return static_cast<WeekDay>(rawValue);
}

std::int64_t rawValue(NumberFormatType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<NumberFormatType> numberFormatTypeFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue < 0 || rawValue > 5) return std::nullopt;
  return static_cast<NumberFormatType>(rawValue);
}

// Indexes without a bounds check, so size must be a declared enumerator.
std::string_view rawValue(RichTextFontSize size) noexcept { return kRichTextFontSizeTexts[static_cast<std::size_t>(size)]; }

std::optional<RichTextFontSize> richTextFontSizeFromRawValue(std::string_view rawValue) noexcept {
  return caseOfText<RichTextFontSize>(kRichTextFontSizeTexts, rawValue);
}

std::span<const RichTextFontSize> allRichTextFontSizes() noexcept { return kAllRichTextFontSizes; }

std::string_view rawValue(RichTextTool tool) noexcept { return kRichTextToolTexts[static_cast<std::size_t>(tool)]; }

std::optional<RichTextTool> richTextToolFromRawValue(std::string_view rawValue) noexcept {
  return caseOfText<RichTextTool>(kRichTextToolTexts, rawValue);
}

std::span<const RichTextTool> allRichTextTools() noexcept { return kAllRichTextTools; }

TimeField::TimeField(FieldBase base, DateTimeFormatProperties formatProperties)
    : FieldProtocol(std::move(base)), dateTimeFormatProperties_(std::move(formatProperties)) {}

}  // namespace omcore
