/*
 * Feeds hand-written JSON replies through `SectionListParser` and compares the resulting
 * `SectionList`, or the thrown `Error`, with expected values. Tests go through the fixture's
 * `parse` helper, which builds a parser around a given app and optional environment; `failure`
 * wraps it for replies that must be refused. Besides the returned list, parsing can write an
 * offline flag to the user defaults, so several tests also look at `defaults()`. That store
 * outlives a single `parse` call, which makes the order of calls matter inside the offline and
 * language tests. Tables of small cases cover the fallback for missing, mistyped and out-of-range
 * values.
 */
#include "omcore/app/SectionListParser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "omcore/app/SectionListError.h"
#include "omcore/core/Parser.h"
#include "omcore/core/ParsingError.h"
#include "testing/Await.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

// Checked at compile time: if a change to the parser's shape makes it miss the `Parser` concept,
// the build stops here before a test can run.
static_assert(Parser<SectionListParser>);

using testing::thrownError;

// The workspace name comes first and the app's link name second. Keys in the user defaults join
// them the other way round, so this app's offline flag is stored under "crm_acme".
const Application givenApp("acme", "crm");

class SectionListParserTest : public testing::FilesTest {
 protected:
  // Runs the whole parse in one step. The defaults stand for the plain case, `givenApp` without an
  // environment; tests pass their own app when they need to see which of its values survive the
  // rebuild, or an environment when the layout depends on it.
  static SectionList parse(const std::string& reply, std::optional<EnvironmentInfo> environment = std::nullopt,
                           const Application& app = givenApp) {
    return SectionListParser(JSONDictionary(JSON::parse(reply)), app, std::move(environment)).parse();
  }
  // Throws the parsed list away and keeps the error alone. It goes through `parse` with the
  // default app and no environment, so the outcome depends on the reply text.
  static std::optional<Error> failure(const std::string& reply) {
    return thrownError([&] { parse(reply); });
  }
};

TEST_F(SectionListParserTest, AReplyOfOnlyTheCodeRebuildsTheAppWithDefaults) {
  auto list = parse(R"({"code":3000})");
  // A missing "sections" gives an empty list and no error; the accepted code is enough for a
  // successful parse.
  EXPECT_TRUE(list.sections().empty());
  EXPECT_FALSE(list.isConnectionReferenced);
  EXPECT_EQ(list.environmentInfo, std::nullopt);
  const Application& app = list.application;
  EXPECT_EQ(app.appLinkName(), "crm");
  EXPECT_EQ(app.workSpaceName(), "acme");
  EXPECT_EQ(app.appDisplayName(), "");
  EXPECT_EQ(app.appId(), "");
  EXPECT_EQ(list.themeInfo(), ThemeInfo::default_());
  EXPECT_EQ(list.layout(), ApplicatioLayout::oneColumnCard);
  // The arguments are link name, workspace name and app id, the reverse of the order in which
  // `givenApp` takes its two names.
  EXPECT_EQ(list.language(), Language::defaultFor("crm", "acme", ""));
  EXPECT_EQ(list.features(), Features(false));
  // Without "features" nothing is written.
  EXPECT_EQ(defaults().object("crm_acme"), std::nullopt);
}

TEST_F(SectionListParserTest, FailuresEndTheWholeParse) {
  struct Case {
    const char* title;
    const char* reply;
    Error expected;
  };
  // The first rows pin the order of the checks. The code must be the number 3000, so the text
  // "3000" already fails; "error" then wins over "message", and `valueNotFound("code")` appears
  // when neither is there. The later rows have a good code and fail inside a section or component.
  // In the first of them section "a" is complete, yet the missing display name of "b" still ends
  // the parse with an error instead of a list holding "a".
  const Case cases[] = {
      {"code as text with error", R"({"code":"3000","error":"e","message":"m"})", SectionListError::errorMessage("e")},
      {"code as text with message", R"({"code":"3000","message":"m"})", SectionListError::errorMessage("m")},
      {"code as text alone", R"({"code":"3000","sections":[]})", ParsingError::valueNotFound("code")},
      {"other code with message", R"({"code":2930,"message":"Not active"})", SectionListError::errorMessage("Not active")},
      {"no code", R"({"error":"down"})", SectionListError::errorMessage("down")},
      {"a section without display name",
       R"({"code":3000,"sections":[{"link_name":"a","display_name":"A"},{"link_name":"b"}]})",
       ParsingError::valueNotFound("display_name")},
      {"a section without link name", R"({"code":3000,"sections":[{"display_name":"B"}]})",
       ParsingError::valueNotFound("link_name")},
      {"a component without type",
       R"({"code":3000,"sections":[{"link_name":"s","display_name":"S","components":[{"link_name":"c","display_name":"C"}]}]})",
       ParsingError::valueNotFound("type")},
      {"a component whose type is not a number",
       R"({"code":3000,"sections":[{"link_name":"s","display_name":"S","components":[{"type":"form","link_name":"c","display_name":"C"}]}]})",
       ParsingError::valueNotFound("type")},
      {"a component without display name",
       R"({"code":3000,"sections":[{"link_name":"s","display_name":"S","components":[{"type":1,"link_name":"c"}]}]})",
       ParsingError::valueNotFound("display_name")},
      {"an approval without display name", R"({"code":3000,"sections":[{"is_approval":"true"}]})",
       ParsingError::valueNotFound("display_name")},
      {"an approval list without link name",
       R"({"code":3000,"sections":[{"is_approval":"true","display_name":"Tasks","components":[{"display_name":"P"}]}]})",
       ParsingError::valueNotFound("link_name")},
      // A Boolean true does not select the approval reader, which would have named the section.
      {"is_approval as a Boolean", R"({"code":3000,"sections":[{"is_approval":true,"display_name":"Tasks"}]})",
       ParsingError::valueNotFound("link_name")},
  };
  for (const auto& c : cases) {
    // The cases share the same assertions, so the title is what tells in a failure report which
    // reply went wrong.
    SCOPED_TRACE(c.title);
    auto error = failure(c.reply);
    // Must be an ASSERT: the next line dereferences the optional, which would be undefined if the
    // parse had succeeded. It also ends the test, so later cases are not run after such a failure.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.expected) << error->description();
  }
}

// The reply mixes JSON types on purpose to show what the reader converts: flags arrive as a
// Boolean, as the text "true" and as the number 1, ids and link names as numbers, and component
// types as a number or as numeric text. Values of an unusable type, such as text for "components"
// or "icon_details", fall back to a default without an error.
TEST_F(SectionListParserTest, ReadsSectionsAndComponents) {
  auto list = parse(R"({"code":3000,
    "app_info":{"theme":{"color":5}},
    "sections":[
      {"link_name":"sales","display_name":"Sales","is_hidden":"true","icon_details":{"icon_class":"fa fa-chart"},
       "components":[
         {"type":1,"link_name":"order","display_name":"Order","component_id":9001,"notification":true,
          "add_record_title":"New order","edit_record_title":"Change order",
          "icon_details":{"icon":"f0e0","icon_type":"3"}},
         {"type":2,"report_type":5,"link_name":"stores","display_name":"Stores","is_hidden":1},
         {"type":2,"link_name":"all","display_name":"All","report_type":"9"},
         {"type":"2","link_name":"plain","display_name":"Plain","icon_details":"fa"}]},
      {"link_name":12,"display_name":"Numbers","components":"none"}]})");
  // Sizes are asserted before indexing, because the references taken below would be invalid on a
  // shorter list.
  ASSERT_EQ(list.sections().size(), 2u);
  const Section& sales = list.sections()[0];
  EXPECT_EQ(sales.sectionName(), "Sales");
  EXPECT_EQ(sales.sectionLinkName(), "sales");
  EXPECT_TRUE(sales.isHidden());
  ASSERT_NE(sales.icon().getIf<ComponentIcon::Case::iconClass>(), nullptr);
  EXPECT_EQ(*sales.icon().getIf<ComponentIcon::Case::iconClass>(), "fa fa-chart");
  ASSERT_EQ(sales.components().size(), 4u);

  const Component& order = sales.components()[0];
  EXPECT_EQ(order.componentLinkName(), "order");
  EXPECT_EQ(order.componentName(), "Order");
  EXPECT_EQ(order.type(), ComponentType::form);
  EXPECT_TRUE(order.notificationFlag());
  EXPECT_EQ(order.addRecordTitle(), "New order");
  EXPECT_EQ(order.editRecordTitle(), "Change order");
  ASSERT_TRUE(order.viewProperty().has_value());
  EXPECT_FALSE(order.viewProperty()->isHidden);
  // The reply gives the number 9001; the id is kept as text.
  EXPECT_EQ(order.viewProperty()->componentID, "9001");
  const Icon* glyph = order.viewProperty()->icon.getIf<ComponentIcon::Case::icon>();
  ASSERT_NE(glyph, nullptr);
  // The text "f0e0" is read as hexadecimal and stored as UTF-8. Its bits 1111, 000011 and 100000
  // fill the three-byte pattern and give EF, 83 and A0.
  EXPECT_EQ(glyph->iconValue, "\xEF\x83\xA0");  // U+F0E0
  EXPECT_EQ(glyph->iconType, IconType::nucleoSolid);
  // Sections are read before "app_info": the default theme's colour and the given app.
  EXPECT_EQ(order.applicationThemeColor(), ThemeColor::one);
  EXPECT_EQ(order.appLinkName(), "crm");
  EXPECT_EQ(order.workSpaceName(), "acme");
  EXPECT_EQ(order.environmentInfo(), std::nullopt);
  EXPECT_EQ(order.openUrlInfo(), std::nullopt);

  // For type 2 the "report_type" decides the kind: 5 gives a map.
  EXPECT_EQ(sales.components()[1].type(), ComponentType::map);
  EXPECT_TRUE(sales.components()[1].viewProperty()->isHidden);
  // A missing "component_id" becomes empty text and is no error, unlike a missing "type",
  // "link_name" or "display_name".
  EXPECT_EQ(sales.components()[1].viewProperty()->componentID, "");
  // The report type "9", given as text, yields a plain report. That differs from having no
  // "report_type", which gives `genericReport` for the next component.
  EXPECT_EQ(sales.components()[2].type(), ComponentType::report);
  EXPECT_EQ(sales.components()[3].type(), ComponentType::genericReport);
  // Here "icon_details" is the text "fa" and not an object, so there is nothing to read an icon
  // from.
  EXPECT_EQ(sales.components()[3].viewProperty()->icon.kind(), ComponentIcon::Case::assetIcon);

  const Section& numbers = list.sections()[1];
  // A numeric link name is accepted and turned into text: 12 becomes "12".
  EXPECT_EQ(numbers.sectionLinkName(), "12");
  EXPECT_FALSE(numbers.isHidden());
  EXPECT_EQ(numbers.icon().kind(), ComponentIcon::Case::assetIcon);
  // "components" is the text "none". A value that is not a list counts as no components, and the
  // section itself is kept.
  EXPECT_TRUE(numbers.components().empty());
  // The app itself takes the theme of "app_info".
  EXPECT_EQ(list.themeInfo().themeColor, ThemeColor::five);
}

TEST_F(SectionListParserTest, ComponentIcons) {
  struct Case {
    const char* details;
    ComponentIcon::Case kind;
  };
  // The class name wins when both forms are present. A code point needs an "icon_type" beside it
  // and must be a valid character: "zz" is not hexadecimal, and d800 is a surrogate, which has no
  // UTF-8 form of its own. A class name that is a number is not converted to text, unlike link
  // names.
  const Case cases[] = {
      {R"({"icon_class":"c","icon":"f0e0","icon_type":"1"})", ComponentIcon::Case::iconClass},
      {R"({"icon":"f0e0","icon_type":"1"})", ComponentIcon::Case::icon},
      {R"({"icon":"f0e0"})", ComponentIcon::Case::assetIcon},
      {R"({"icon":"zz","icon_type":"1"})", ComponentIcon::Case::assetIcon},
      {R"({"icon":"d800","icon_type":"1"})", ComponentIcon::Case::assetIcon},
      {R"({"icon_class":5})", ComponentIcon::Case::assetIcon},
      {R"({})", ComponentIcon::Case::assetIcon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.details);
    EXPECT_EQ(SectionListParser::componentIcon(JSONDictionary(JSON::parse(c.details))).kind(), c.kind);
  }
  // "41" must be read as hexadecimal: 4 * 16 + 1 = 65, the letter A. Read as decimal it would give
  // a closing parenthesis.
  auto icon = SectionListParser::componentIcon(JSONDictionary(JSON::parse(R"({"icon":"41","icon_type":"7"})")));
  ASSERT_NE(icon.getIf<ComponentIcon::Case::icon>(), nullptr);
  EXPECT_EQ(icon.getIf<ComponentIcon::Case::icon>()->iconValue, "A");
  EXPECT_EQ(icon.getIf<ComponentIcon::Case::icon>()->iconType, IconType::nucleoOutline);
}

// The reply sets "is_hidden", "icon_details" and a component "type" of 99, and the approval reader
// must ignore all three. The section's link name is left out to show the fixed one being filled
// in.
TEST_F(SectionListParserTest, ApprovalSections) {
  auto list = parse(R"({"code":3000,"sections":[{"is_approval":"true","display_name":"My tasks","is_hidden":true,
      "icon_details":{"icon_class":"x"},"components":[
        {"display_name":"Waiting","link_name":"Pending","type":99},
        {"display_name":"Done","link_name":"Completed"},
        {"display_name":"Other","link_name":"pending"}]}]})");
  ASSERT_EQ(list.sections().size(), 1u);
  const Section& tasks = list.sections()[0];
  EXPECT_EQ(tasks.sectionLinkName(), "Approval_Tasks");
  EXPECT_EQ(tasks.sectionName(), "My tasks");
  EXPECT_FALSE(tasks.isHidden());
  EXPECT_EQ(tasks.icon().kind(), ComponentIcon::Case::assetIcon);
  ASSERT_EQ(tasks.components().size(), 3u);
  // The kind comes from the link name "Pending", not from the display name "Waiting" or the type
  // 99. The match is case-sensitive, so the third component's "pending" ends as `unknown`.
  EXPECT_EQ(tasks.components()[0].type(), ComponentType::approvalPending);
  EXPECT_EQ(tasks.components()[0].componentName(), "Waiting");
  EXPECT_EQ(tasks.components()[1].type(), ComponentType::approvalCompleted);
  EXPECT_EQ(tasks.components()[2].type(), ComponentType::unknown);
  for (const Component& component : tasks.components()) {
    ASSERT_TRUE(component.viewProperty().has_value());
    EXPECT_FALSE(component.viewProperty()->isHidden);
    EXPECT_EQ(component.viewProperty()->componentID, "");
    EXPECT_FALSE(component.notificationFlag());
  }
}

/// A reply with the given sections and app_info members.
std::string replyWith(const std::string& sections, const std::string& appInfo) {
  // Both arguments are pasted in as raw JSON and not checked, so a caller can also pass a wrong
  // shape, such as a list for "app_info".
  return R"({"code":3000,"sections":)" + sections + R"(,"app_info":)" + appInfo + "}";
}

// One component counts as visible here, "c". "h" is hidden itself, "x" is visible but sits in a
// hidden section, and "y" is hidden in a section that is not. The section "allHidden" must
// therefore not count as a second visible section, or the one-component layout would be lost.
const std::string oneVisible =
    R"([{"link_name":"s","display_name":"S","components":[{"type":1,"link_name":"c","display_name":"C"},
        {"type":1,"link_name":"h","display_name":"H","is_hidden":true}]},
       {"link_name":"hidden","display_name":"Hidden","is_hidden":true,"components":[{"type":1,"link_name":"x","display_name":"X"}]},
       {"link_name":"allHidden","display_name":"All hidden","components":[{"type":1,"link_name":"y","display_name":"Y","is_hidden":true}]}])";
// There is a single visible section, so the second component alone rules the one-component layout
// out.
const std::string twoVisible =
    R"([{"link_name":"s","display_name":"S","components":[{"type":1,"link_name":"c","display_name":"C"},{"type":3,"link_name":"d","display_name":"D"}]}])";

TEST_F(SectionListParserTest, LayoutRules) {
  const EnvironmentInfo stage{Environment::stage, std::nullopt};
  const EnvironmentInfo production{Environment::production, "1"};
  struct Case {
    const char* title;
    // Owns its text because `replyWith` returns a temporary; a `const char*` into that would
    // dangle once the table is built.
    std::string reply;
    std::optional<EnvironmentInfo> environment;
    ApplicatioLayout expected;
  };
  // The one-component rule is tried before "layout_type", and a missing environment behaves like
  // production. Each of the next rows breaks one condition and uses a layout number whose result
  // differs from `oneComponent`: 3 gives the bottom bar, 5 the sliding pane and 1 the plain
  // column. The number 2 and the text "3" fall back to the card column. The last two rows show
  // that without an "app_info" object the rule is not applied, even though one component is
  // visible.
  const std::vector<Case> cases = {
      {"one visible component wins over layout_type", replyWith(oneVisible, R"({"layout_type":3})"), std::nullopt,
       ApplicatioLayout::oneComponent},
      {"also in production", replyWith(oneVisible, R"({"layout_type":3})"), production, ApplicatioLayout::oneComponent},
      {"not outside production", replyWith(oneVisible, R"({"layout_type":3})"), stage, ApplicatioLayout::bottomBar},
      {"not with the user's language choice", replyWith(oneVisible, R"({"layout_type":5,"language":{"type":3}})"),
       std::nullopt, ApplicatioLayout::slidingPane},
      {"not when connection-referenced", replyWith(oneVisible, R"({"layout_type":1,"is_connection_referenced":true})"),
       std::nullopt, ApplicatioLayout::oneColumnPlain},
      {"two visible components", replyWith(twoVisible, R"({"layout_type":1})"), std::nullopt,
       ApplicatioLayout::oneColumnPlain},
      {"unknown layout number", replyWith(twoVisible, R"({"layout_type":2})"), std::nullopt, ApplicatioLayout::oneColumnCard},
      {"layout number as text", replyWith(twoVisible, R"({"layout_type":"3"})"), std::nullopt,
       ApplicatioLayout::oneColumnCard},
      {"no app_info", R"({"code":3000,"sections":)" + oneVisible + "}", std::nullopt, ApplicatioLayout::oneColumnCard},
      {"app_info not an object", replyWith(oneVisible, "[]"), std::nullopt, ApplicatioLayout::oneColumnCard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(parse(c.reply, c.environment).layout(), c.expected);
  }
}

TEST_F(SectionListParserTest, AppInfoReplacesNamesAndIds) {
  // Holds values that differ from the defaults, so that a value carried over can be told from one
  // that was reset. The workspace id 5 is the fallback the id cases below look for.
  const Application app(AppCategory::shared, AppIconType::fontIcon, "#111111", "#222222", LogoPreference::appIcon, "crm",
                        "Old name", "acme", 5, "jo", "id-1", "icon", "group", std::nullopt, "dd", true, "UTC",
                        ThemeInfo::default_(), ApplicatioLayout::bottomBar, Language::defaultFor("crm", "acme", "id-1"),
                        Features(true), AppType::paidApp, true, true, std::nullopt);
  auto list = parse(R"({"code":3000,"app_info":{"application_name":"CRM","prod_link_name":"crm_prod",
      "prod_application_id":"id-2","workspace_name":"acme_prod","workspace_id":"66"}})", std::nullopt, app);
  const Application& rebuilt = list.application;
  EXPECT_EQ(rebuilt.appDisplayName(), "CRM");
  EXPECT_EQ(rebuilt.appLinkName(), "crm_prod");
  EXPECT_EQ(rebuilt.appId(), "id-2");
  EXPECT_EQ(rebuilt.workSpaceName(), "acme_prod");
  // The id comes as the text "66" and is stored as a number.
  EXPECT_EQ(rebuilt.workSpaceID(), 66);
  // What the reply does not speak of is kept.
  EXPECT_EQ(rebuilt.appCategory(), AppCategory::shared);
  EXPECT_EQ(rebuilt.createdBy(), "jo");
  EXPECT_EQ(rebuilt.foregroundColor(), "#222222");
  EXPECT_EQ(rebuilt.appType(), AppType::paidApp);
  // The language is named after the given app, not after "app_info".
  EXPECT_EQ(rebuilt.language().appLinkName, "crm");
  EXPECT_EQ(rebuilt.language().appID, "id-1");
  // Features are not carried over: the given app has the flag on, but a reply without "features"
  // turns it off in the rebuilt app.
  EXPECT_EQ(rebuilt.features(), Features(false));

  struct IdCase {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // Each value is a JSON fragment with its own quotes, so the first is the text "12" and the
  // second the number 12. Only text made up entirely of digits replaces the id; the bare number,
  // the empty text and "12a" leave the given app's 5 in place.
  for (const IdCase& c : {IdCase{"\"12\"", 12}, IdCase{"12", 5}, IdCase{"\"\"", 5}, IdCase{"\"12a\"", 5}}) {
    SCOPED_TRACE(c.value);
    auto read = parse(std::string(R"({"code":3000,"app_info":{"workspace_id":)") + c.value + "}}", std::nullopt, app);
    EXPECT_EQ(read.application.workSpaceID(), c.expected);
  }
}

TEST_F(SectionListParserTest, TheOfflineFeatureComesFromTheTopLevelAndLandsInUserDefaults) {
  // Must run before the other parses: it checks that the key is still absent, and the next call
  // writes it.
  auto inside = parse(R"({"code":3000,"app_info":{"features":{"offline":true}}})");
  EXPECT_FALSE(inside.features().offline);
  EXPECT_EQ(defaults().object("crm_acme"), std::nullopt);

  auto on = parse(R"({"code":3000,"features":{"offline":"true"}})");
  EXPECT_TRUE(on.features().offline);
  EXPECT_TRUE(defaults().boolForKey("crm_acme"));
  // `givenApp` was built before the parse and is constant, so a true answer shows that it reads
  // the stored flag instead of a value of its own.
  EXPECT_TRUE(givenApp.isOffline());
  // Keyed by the given app even when "app_info" renames it.
  auto renamed = parse(R"({"code":3000,"app_info":{"prod_link_name":"other"},"features":{"offline":"no"}})");
  EXPECT_FALSE(renamed.features().offline);
  // Comparing the stored object tells a written false from a missing key, which `boolForKey` alone
  // might not. The previous parse left true here, so the text "no" must have overwritten it.
  EXPECT_EQ(defaults().object("crm_acme"), std::optional<PropertyValue>(false));
  EXPECT_EQ(defaults().object("other_acme"), std::nullopt);
}

TEST_F(SectionListParserTest, Languages) {
  auto list = parse(R"({"code":3000,"app_info":{"language":{"type":3,"default_choice":"ar",
      "value":[{"name":"ar","isRTL":true},{"name":"fr","isRTL":"false"},{"name":5,"isRTL":false},{"name":"de","isRTL":false}]}}})");
  const Language language = list.language();
  EXPECT_EQ(language.languageType, LanguageType::userChoiceLanguage);
  // An English entry is put in front and the usable elements follow in their order. "fr" is
  // dropped because its "isRTL" is text and the next one because its name is a number; neither is
  // converted, and neither causes an error.
  EXPECT_EQ(language.languageArray, (std::vector<Language::LanguageInfo>{{"en", false}, {"ar", true}, {"de", false}}));
  // The default choice takes its name from "default_choice" and is left-to-right, although the
  // list marks "ar" as right-to-left.
  EXPECT_EQ(language.defaultChoiceLanguage, (Language::LanguageInfo{"ar", false}));
  EXPECT_EQ(language.appLinkName, "crm");
  EXPECT_EQ(language.appWorkSpaceName, "acme");
  // The code the host stored for the app picks the direction.
  EXPECT_EQ(language.layout(), Language::Layout::leftToRight);
  defaults().set(language.languageCodeKeyForAppLinkName(), PropertyValue("ar"));
  EXPECT_EQ(language.languageCodeKeyForAppLinkName(), "crm_acme_LanguageCode");
  // The list was parsed before the code was stored. The direction still changes, so it is looked
  // up later and not fixed at parse time.
  EXPECT_EQ(list.language().layout(), Language::Layout::rightToLeft);

  struct Case {
    const char* object;
    LanguageType type;
    std::size_t languages;
  };
  // Type 1 keeps just the listed language, with no English entry added as for type 3 above.
  // Numeric text is accepted as a type, and a "value" that is an object instead of a list counts
  // as empty. In the last row the missing type selects the app's default language, which discards
  // the list that came with it.
  const Case cases[] = {
      {R"({"type":1,"value":[{"name":"he","isRTL":true}]})", LanguageType::userBrowserLanguage, 1},
      {R"({"type":"2"})", LanguageType::userOrvoAccountLanguage, 0},
      {R"({"type":4,"value":{"name":"x"}})", LanguageType::defaultLanguage, 0},
      {R"({"type":9})", LanguageType::unknownLanguage, 0},
      {R"({"value":[{"name":"he","isRTL":true}]})", LanguageType::unknownLanguage, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    auto read = parse(std::string(R"({"code":3000,"app_info":{"language":)") + c.object + "}}");
    EXPECT_EQ(read.language().languageType, c.type);
    EXPECT_EQ(read.language().languageArray.size(), c.languages);
  }
}

TEST_F(SectionListParserTest, Themes) {
  struct Case {
    const char* object;
    ThemeInfo expected;
  };
  // Expected wherever the theme object has no "font_details" of its own.
  const FontDetails builtIn;
  // Colour 10 falls back to the first colour while 9 is still accepted, and the text "4" is read
  // as a number. A missing style gives the outline, and missing font colours give white. In
  // "font_details" the name "default" becomes empty text, whereas a missing name becomes the word
  // "default"; a missing version becomes "1.0".
  const Case cases[] = {
      {R"({"color":10,"style":2})", ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#ffffff", "#ffffff", builtIn)},
      {R"({"color":9,"style":1,"is_custom_color_enabled":true})",
       ThemeInfo(ThemeColor::nine, Style::solid, true, "", "", "#ffffff", "#ffffff", builtIn)},
      {R"({"color":"4","theme_color_details":{"theme_color":"#a","dark_theme_color":"#b","theme_font_color":"#c","dark_theme_font_color":"#d"}})",
       ThemeInfo(ThemeColor::four, Style::outline, false, "#a", "#b", "#c", "#d", builtIn)},
      {R"({"font_details":{"is_custom_color_enabled":true,"font_name":"default","font_version":"2"}})",
       ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#ffffff", "#ffffff", FontDetails(true, "", "2"))},
      {R"({"font_details":{"font_name":"Lato"}})",
       ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#ffffff", "#ffffff", FontDetails(false, "Lato", "1.0"))},
      {R"({"font_details":{}})",
       ThemeInfo(ThemeColor::one, Style::outline, false, "", "", "#ffffff", "#ffffff", FontDetails(false, "default", "1.0"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    auto read = parse(std::string(R"({"code":3000,"app_info":{"theme":)") + c.object + "}}");
    EXPECT_EQ(read.themeInfo(), c.expected);
  }
  // Without a theme object the app keeps the default theme, whose font colours are black.
  EXPECT_EQ(parse(R"({"code":3000,"app_info":{"theme":"dark"}})").themeInfo().darkModeFontColor, "#000000");
}

TEST_F(SectionListParserTest, NotificationFlagsAreSetOnEveryMatch) {
  // The link name "orders" appears in both sections, and "Orders" differs from it in case alone,
  // so the test covers several matches and a near miss at once.
  auto list = parse(R"({"code":3000,"sections":[
      {"link_name":"a","display_name":"A","components":[{"type":1,"link_name":"orders","display_name":"O"},{"type":1,"link_name":"Orders","display_name":"O2"}]},
      {"link_name":"b","display_name":"B","components":[{"type":1,"link_name":"orders","display_name":"O3"}]}]})");
  SectionList copy = list;
  copy.setNotificationFlag(true, "orders");
  EXPECT_TRUE(copy.sections()[0].components()[0].notificationFlag());
  EXPECT_FALSE(copy.sections()[0].components()[1].notificationFlag());
  EXPECT_TRUE(copy.sections()[1].components()[0].notificationFlag());
  // The copy it came from is untouched.
  EXPECT_FALSE(list.sections()[1].components()[0].notificationFlag());
  // An unknown link name changes nothing. Passing false matters here: a wrong match would clear
  // the flag set above and show up in the next check.
  copy.setNotificationFlag(false, "missing");
  EXPECT_TRUE(copy.sections()[1].components()[0].notificationFlag());
  copy.setSections({});
  EXPECT_TRUE(copy.sections().empty());
}

}  // namespace
}  // namespace omcore
