/*
 * Follows a formatting rule from its JSON style to the attributes on a text. The first tests check
 * what is read, the next ones which attributes come out and in what order, and the last ones how
 * they combine with a text that already has attributes. Two small helpers build the style and the
 * rule around it, so each case states just the JSON that matters.
 */
#include "omcore/report/model/ConditionalFormatting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"

namespace omcore {
namespace {

// Goes through the real JSON reader, so number, null, array and boolean values reach the
// constructor as they would from a parsed document. Malformed JSON throws here and fails the test.
FormattingOptions formattingTestOptions(const char* json) {
  return FormattingOptions(JSONDictionary(nlohmann::ordered_json::parse(json)));
}

// Only the options affect the attributes; the other fields are filled to make a complete rule.
ConditionalFormatting formattingTestRule(FormattingOptions options) {
  ConditionalFormatting rule;
  rule.ruleID = "r1";
  rule.ruleName = "Overdue";
  rule.fieldLinkNames = {"due"};
  rule.formattingOptions = std::move(options);
  rule.formatType = ConditionalFormatting::FormattingType::field;
  return rule;
}

TEST(FormattingOptions, ReadsFlagsAsCaseSensitiveSubstrings) {
  struct Case {
    const char* json;
    // The order of these flags differs from their order in `FormattingOptions`, which is why they
    // are compared one by one by name.
    bool underline, strikeThrough, bold, italic;
  };
  // The two decorations share one text and can both be set, as in "underline line-through". A
  // capital letter is enough to miss a flag. The values 700 and true do not cause a failure; they
  // simply leave their flags off.
  const Case cases[] = {
      {"{}", false, false, false, false},
      {R"({"text-decoration":"underline"})", true, false, false, false},
      {R"({"text-decoration":"line-through"})", false, true, false, false},
      {R"({"text-decoration":"underline line-through"})", true, true, false, false},
      {R"({"text-decoration":"none"})", false, false, false, false},
      {R"({"text-decoration":"Underline"})", false, false, false, false},
      {R"({"font-weight":"bold"})", false, false, true, false},
      {R"({"font-weight":"extrabolder"})", false, false, true, false},
      {R"({"font-weight":"Bold"})", false, false, false, false},
      {R"({"font-weight":700})", false, false, false, false},
      {R"({"font-style":"italic"})", false, false, false, true},
      {R"({"font-style":"oblique"})", false, false, false, false},
      {R"({"font-style":true})", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto options = formattingTestOptions(c.json);
    EXPECT_EQ(options.underline, c.underline);
    EXPECT_EQ(options.strikeThrough, c.strikeThrough);
    EXPECT_EQ(options.bold, c.bold);
    EXPECT_EQ(options.italic, c.italic);
  }
}

TEST(FormattingOptions, ReadsColoursAndIconsAsTexts) {
  const auto options = formattingTestOptions(
      R"({"background-color":"#ff0000","color":5,"map-icon":"pin","map-icon-color":"#00FF00"})");
  EXPECT_EQ(options.backgroundColor, "#ff0000");
  // A number is kept as its text form. It is no usable colour, but that is decided later, when
  // attributes are made.
  EXPECT_EQ(options.foregroundColor, "5");
  EXPECT_EQ(options.iconName, "pin");
  EXPECT_EQ(options.iconColor, "#00FF00");
  // Null, an array and an object all count as absent, so the result equals options that were never
  // filled.
  const auto empty = formattingTestOptions(R"({"background-color":null,"color":[1],"map-icon":{}})");
  EXPECT_EQ(empty, FormattingOptions());
}

// The expected lists are compared in order, and the font closes each of them, even when the style
// is empty.
TEST(ConditionalFormatting, AttributesInOrderWithStrictColours) {
  const Font base{"Avenir", 14, false, false};
  struct Case {
    const char* name;
    const char* json;
    TextAttributeMap expected;
  };
  const Color red{1, 0, 0, 1};
  // The hexadecimal pair 80 is 128, so the channel is 128 / 255, about 0.502. The division is
  // written out because a rounded literal would be a different value.
  const Color teal{0, 128.0 / 255, 128.0 / 255, 1};
  // A rejected colour drops only its own attribute: "red" with a bold weight still gives the bold
  // font. "ff0000a", "#12345G" and "1#23456" all have seven characters, so they pass the length
  // test and fail on the first character or on a digit. "#f00", "5" and the eight-digit colour
  // fail on length. In the row with everything, the decorations are named in reverse, yet
  // underline still comes first.
  const Case cases[] = {
      {"nothing", "{}", {{TextAttributeKey::font, base}}},
      {"underline alone", R"({"text-decoration":"underline"})",
       {{TextAttributeKey::underlineStyle, std::int64_t{1}}, {TextAttributeKey::font, base}}},
      {"everything",
       R"({"background-color":"#FF0000","color":"#008080","text-decoration":"line-through underline",
           "font-weight":"bold","font-style":"italic"})",
       {{TextAttributeKey::backgroundColor, red},
        {TextAttributeKey::foregroundColor, teal},
        {TextAttributeKey::underlineStyle, std::int64_t{1}},
        {TextAttributeKey::strikethroughStyle, std::int64_t{1}},
        {TextAttributeKey::font, Font{"Avenir", 14, true, true}}}},
      {"lower-case digits", R"({"color":"#ff0000"})",
       {{TextAttributeKey::foregroundColor, red}, {TextAttributeKey::font, base}}},
      {"colour word", R"({"color":"red","font-weight":"bold"})",
       {{TextAttributeKey::font, Font{"Avenir", 14, true, false}}}},
      {"three digits", R"({"color":"#f00","font-style":"italic"})",
       {{TextAttributeKey::font, Font{"Avenir", 14, false, true}}}},
      {"no #", R"({"color":"ff0000a","text-decoration":"line-through"})",
       {{TextAttributeKey::strikethroughStyle, std::int64_t{1}}, {TextAttributeKey::font, base}}},
      {"partly hexadecimal", R"({"background-color":"#12345G"})", {{TextAttributeKey::font, base}}},
      {"# elsewhere", R"({"background-color":"1#23456"})", {{TextAttributeKey::font, base}}},
      {"number", R"({"background-color":5})", {{TextAttributeKey::font, base}}},
      {"alpha digits", R"({"background-color":"#FF000080"})", {{TextAttributeKey::font, base}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formattingTestRule(formattingTestOptions(c.json)).formattingAttributes(base), c.expected);
  }
}

// Traits are added, never toggled or removed. A bold base with a bold and italic rule becomes bold
// italic, and a rule without font flags leaves a bold base bold.
TEST(ConditionalFormatting, FontVariantsKeepTraitsTheBaseFontHas) {
  const Font bold{"Avenir", 12, true, false};
  const Font boldItalic{"Avenir", 12, true, true};
  const auto both = formattingTestRule(formattingTestOptions(R"({"font-weight":"bold","font-style":"italic"})"));
  // `back()` is the font because it is appended last.
  EXPECT_EQ(both.formattingAttributes(bold).back(), (TextAttribute{TextAttributeKey::font, boldItalic}));
  EXPECT_EQ(both.formattingAttributes(boldItalic).back(), (TextAttribute{TextAttributeKey::font, boldItalic}));
  const auto plain = formattingTestRule(FormattingOptions());
  EXPECT_EQ(plain.formattingAttributes(bold).back(), (TextAttribute{TextAttributeKey::font, bold}));
}

TEST(ConditionalFormatting, FormattedStringAddsOverTheWholeTextAndLeavesTheArgumentAlone) {
  const Font base = Font::systemFont(15);
  const auto rule = formattingTestRule(formattingTestOptions(R"({"color":"#FF0000","font-weight":"bold"})"));
  const Color red{1, 0, 0, 1};
  const Color blue{0, 0, 1, 1};

  const auto plain = rule.formattedString("Late", base);
  // Must hold before `runs()[0]` is read below.
  ASSERT_EQ(plain.runs().size(), 1u);
  EXPECT_EQ(plain.string(), "Late");
  EXPECT_EQ(plain.runs()[0].attributes,
            (TextAttributeMap{{TextAttributeKey::foregroundColor, red},
                              {TextAttributeKey::font, Font::boldSystemFont(15)}}));

  // An empty text has no run to carry attributes, so even the font is missing from the result.
  EXPECT_TRUE(rule.formattedString("", base).runs().empty());
  EXPECT_EQ(rule.formattedString("", base).string(), "");

  // The first run has a colour that the rule replaces. The second has a link and an underline that
  // the rule does not touch, so the two runs cover both outcomes.
  const AttributedString styled(std::vector<AttributedString::Run>{
      {"see ", {{TextAttributeKey::foregroundColor, blue}}},
      {"here", {{TextAttributeKey::link, std::string("https://example.invalid/")},
                {TextAttributeKey::underlineStyle, std::int64_t{2}}}},
  });
  // Kept for comparison, to show that formatting works on a copy.
  const auto before = styled;
  const auto formatted = rule.formattedString(styled, base);
  EXPECT_EQ(styled, before);
  // The runs keep their boundaries, since their attributes still differ after the rule is applied.
  ASSERT_EQ(formatted.runs().size(), 2u);
  EXPECT_EQ(formatted.string(), "see here");
  EXPECT_EQ(formatted.runs()[0].attributes,
            (TextAttributeMap{{TextAttributeKey::foregroundColor, red},
                              {TextAttributeKey::font, Font::boldSystemFont(15)}}));
  // Underline style 2 survives because this rule sets no underline; one that did would put style 1
  // in its place. Kinds that are new to the run follow the existing ones.
  EXPECT_EQ(formatted.runs()[1].attributes,
            (TextAttributeMap{{TextAttributeKey::link, std::string("https://example.invalid/")},
                              {TextAttributeKey::underlineStyle, std::int64_t{2}},
                              {TextAttributeKey::foregroundColor, red},
                              {TextAttributeKey::font, Font::boldSystemFont(15)}}));
}

TEST(ConditionalFormatting, FormattingTypeRawValues) {
  using Type = ConditionalFormatting::FormattingType;
  EXPECT_EQ(formattingTypeFromRawValue(1), Type::field);
  EXPECT_EQ(formattingTypeFromRawValue(2), Type::event);
  EXPECT_EQ(formattingTypeFromRawValue(3), Type::map);
  EXPECT_EQ(formattingTypeFromRawValue(-1), Type::unknown);
  // 0 lies between the valid numbers -1 and 1 but belongs to no type.
  EXPECT_EQ(formattingTypeFromRawValue(0), std::nullopt);
  EXPECT_EQ(formattingTypeFromRawValue(4), std::nullopt);
  // Includes `unknown`, which travels as -1 and comes back as itself, not as an empty result.
  for (auto type : {Type::field, Type::event, Type::map, Type::unknown}) {
    EXPECT_EQ(formattingTypeFromRawValue(rawValue(type)), type);
  }
}

}  // namespace
}  // namespace omcore
