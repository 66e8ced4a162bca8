/*
 * Checks how the stored language code is found, how it combines with the offered languages and the
 * default choice to give a layout, and what equality compares. Tests that store a code use a
 * fixture and write to the defaults before they ask. The layout rule is covered by a table of
 * labelled cases run through one test body, while the equality and default tests need no stored
 * values.
 */
#include "omcore/app/Language.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/FilesTest.h"

namespace omcore {
namespace {

using Info = Language::LanguageInfo;
using Layout = Language::Layout;

// Two languages of each direction, so that a case can use a default choice that differs from the
// offered languages but runs the same way.
const Info arabic{"ar", true};
const Info hebrew{"he", true};
const Info english{"en", false};
const Info french{"fr", false};

class LanguageTest : public testing::FilesTest {};

TEST_F(LanguageTest, KeysAreBuiltFromTheAppNames) {
  // The names differ, so swapping app and workspace in the key would be noticed.
  Language language(LanguageType::userChoiceLanguage, {}, std::nullopt, "sales", "acme", "123");
  EXPECT_EQ(language.languageCodeKeyForAppLinkName(), "sales_acme_LanguageCode");
}

TEST_F(LanguageTest, WritedLanguageCodeTriesTheAppKeyThenTheIdKey) {
  Language language(LanguageType::userChoiceLanguage, {}, std::nullopt, "sales", "acme", "123");
  // This relies on the test starting with neither key stored.
  EXPECT_EQ(language.writedLanguageCode(), std::nullopt);

  defaults().set("123_LanguageCode", "fr");
  EXPECT_EQ(language.writedLanguageCode(), "fr");

  // Both keys now hold text, and the app key must win over the id key.
  defaults().set("sales_acme_LanguageCode", "ar");
  EXPECT_EQ(language.writedLanguageCode(), "ar");

  // A value that is not text under the app key counts as none.
  defaults().set("sales_acme_LanguageCode", std::int64_t{7});
  // The "fr" stored earlier under the id key is still there and is found once the app key holds a
  // number.
  EXPECT_EQ(language.writedLanguageCode(), "fr");
  defaults().set("123_LanguageCode", true);
  EXPECT_EQ(language.writedLanguageCode(), std::nullopt);
}

TEST_F(LanguageTest, AnEmptyAppIdNeverReadsTheIdKey) {
  // This is the key that an empty id would produce.
  defaults().set("_LanguageCode", "ar");
  Language language(LanguageType::userChoiceLanguage, {english, arabic}, std::nullopt, "sales", "acme", "");
  EXPECT_EQ(language.writedLanguageCode(), std::nullopt);
  // If that key were read, "ar" would match the offered Arabic entry and the layout would be right
  // to left.
  EXPECT_EQ(language.layout(), Layout::leftToRight);
}

// One row of the layout table. An absent stored value means the key is not written at all, and the
// values are property values and not strings so that a row can store a number.
struct LayoutCase {
  const char* label;
  LanguageType type;
  std::vector<Info> languages;
  std::optional<Info> defaultChoice;
  std::optional<PropertyValue> underAppKey;
  std::optional<PropertyValue> underIdKey;
  std::string appID;
  Layout expected;
};

class LanguageLayout : public LanguageTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LanguageLayout, FollowsTheRule) {
  const auto& c = GetParam();
  // The key is spelled out here, so it must match the "sales" and "acme" passed to the constructor
  // below.
  if (c.underAppKey) defaults().set("sales_acme_LanguageCode", *c.underAppKey);
  if (c.underIdKey) defaults().set(c.appID + "_LanguageCode", *c.underIdKey);
  Language language(c.type, c.languages, c.defaultChoice, "sales", "acme", c.appID);
  EXPECT_EQ(language.layout(), c.expected);
}

// The browser and default types look only at the first offered language, so their rows add a
// default choice or stored code that must be ignored. The choice rows go from a stored match,
// through the fallback to the default, to the id key. In "choiceFirstEntryOfTheNameWins", "ar" is
// offered twice and the left-to-right entry comes first, so the search stops there and, with no
// default, the layout is left to right. Labels become part of the test names, so they must be
// unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageLayout,
    ::testing::Values(
        LayoutCase{"browserFirstRTL", LanguageType::userBrowserLanguage, {arabic, english}, std::nullopt,
                   PropertyValue("en"), std::nullopt, "1", Layout::rightToLeft},
        LayoutCase{"browserFirstLTR", LanguageType::userBrowserLanguage, {english, arabic}, arabic,
                   PropertyValue("ar"), std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"browserEmpty", LanguageType::userBrowserLanguage, {}, arabic, std::nullopt, std::nullopt, "1",
                   Layout::leftToRight},
        LayoutCase{"defaultTypeFirstRTL", LanguageType::defaultLanguage, {hebrew}, std::nullopt, std::nullopt,
                   std::nullopt, "", Layout::rightToLeft},
        LayoutCase{"choiceStoredRTLOverDefaultLTR", LanguageType::userChoiceLanguage, {english, arabic}, english,
                   PropertyValue("ar"), std::nullopt, "1", Layout::rightToLeft},
        LayoutCase{"choiceStoredLTRFallsToDefaultRTL", LanguageType::userChoiceLanguage, {english, arabic}, hebrew,
                   PropertyValue("en"), std::nullopt, "1", Layout::rightToLeft},
        LayoutCase{"choiceStoredLTRDefaultLTR", LanguageType::userChoiceLanguage, {arabic, english}, french,
                   PropertyValue("en"), std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"choiceStoredUnknownNoDefault", LanguageType::userChoiceLanguage, {arabic}, std::nullopt,
                   PropertyValue("de"), std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"choiceNamesCompareExactly", LanguageType::userChoiceLanguage, {arabic}, std::nullopt,
                   PropertyValue("AR"), std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"choiceFirstEntryOfTheNameWins", LanguageType::userChoiceLanguage, {Info{"ar", false}, arabic},
                   std::nullopt, PropertyValue("ar"), std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"choiceNothingStoredUsesDefault", LanguageType::userChoiceLanguage, {arabic}, hebrew,
                   std::nullopt, std::nullopt, "1", Layout::rightToLeft},
        LayoutCase{"choiceNothingStoredNoDefaultIgnoresFirst", LanguageType::userChoiceLanguage, {arabic},
                   std::nullopt, std::nullopt, std::nullopt, "1", Layout::leftToRight},
        LayoutCase{"choiceIdKeyUsed", LanguageType::userChoiceLanguage, {english, arabic}, english, std::nullopt,
                   PropertyValue("ar"), "99", Layout::rightToLeft},
        LayoutCase{"choiceNumberUnderAppKeyFallsToIdKey", LanguageType::userChoiceLanguage, {english, arabic},
                   english, PropertyValue(std::int64_t{1}), PropertyValue("ar"), "99", Layout::rightToLeft}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LanguageEquality, ComparesTypeLanguagesAndDefaultChoiceOnly) {
  Language base(LanguageType::userChoiceLanguage, {english, arabic}, arabic, "sales", "acme", "1");
  // This line and the next change only the app name, the workspace or the id, which must not
  // affect equality.
  EXPECT_EQ(base, Language(LanguageType::userChoiceLanguage, {english, arabic}, arabic, "other", "acme", "1"));
  EXPECT_EQ(base, Language(LanguageType::userChoiceLanguage, {english, arabic}, arabic, "sales", "else", "2"));
  EXPECT_NE(base, Language(LanguageType::defaultLanguage, {english, arabic}, arabic, "sales", "acme", "1"));
  // The same two languages in another order are not equal.
  EXPECT_NE(base, Language(LanguageType::userChoiceLanguage, {arabic, english}, arabic, "sales", "acme", "1"));
  EXPECT_NE(base, Language(LanguageType::userChoiceLanguage, {english}, arabic, "sales", "acme", "1"));
  EXPECT_NE(base, Language(LanguageType::userChoiceLanguage, {english, arabic}, std::nullopt, "sales", "acme", "1"));
  // The name "ar" stays and only the direction changes, here in the default choice and in the next
  // line in an offered language.
  EXPECT_NE(base, Language(LanguageType::userChoiceLanguage, {english, arabic}, Info{"ar", false}, "sales", "acme", "1"));
  EXPECT_NE(base, Language(LanguageType::userChoiceLanguage, {english, Info{"ar", false}}, arabic, "sales", "acme", "1"));
}

TEST(LanguageDefault, HasNoLanguagesAndAnUnknownType) {
  // An empty id is kept as it is, and the two names must arrive in the right fields.
  Language language = Language::defaultFor("sales", "acme", "");
  EXPECT_TRUE(language.languageArray.empty());
  EXPECT_EQ(language.defaultChoiceLanguage, std::nullopt);
  EXPECT_EQ(language.languageType, LanguageType::unknownLanguage);
  EXPECT_EQ(language.appLinkName, "sales");
  EXPECT_EQ(language.appWorkSpaceName, "acme");
  EXPECT_EQ(language.appID, "");
}

}  // namespace
}  // namespace omcore
