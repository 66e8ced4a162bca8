/*
 * Checks the app value type and its small enums: conversion from raw values, the three ways to
 * construct an `Application`, equality, and the offline flag. `fullApp` supplies an app with
 * distinctive values, which the construction and equality tests compare against or rebuild from.
 * Most tests need only values in memory; the offline tests use a fixture with user defaults,
 * because `isOffline()` looks the flag up there on demand instead of holding it in the object.
 */
#include "omcore/app/Application.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testing/FilesTest.h"

namespace omcore {
namespace {

using Info = Language::LanguageInfo;

// Fills every optional, so a field dropped by a constructor shows up as a mismatch instead of
// passing as an empty default. `isOwner` is true and `isEditable` false, so swapping the two
// neighbouring arguments is noticed as well. Only `appIsInstalling` varies, which lets two results
// differ in that field alone.
Application fullApp(bool appIsInstalling = true) {
  return Application(AppCategory::sharedWithGroup, AppIconType::customImage, std::string("#123456"), "#abcdef",
                     LogoPreference::logo, "sales", std::string("Sales"), "acme", 77, std::string("alice"),
                     std::string("app-1"), std::string("icon-cart"), std::string("team"),
                     Date(Date::TimePoint(std::chrono::milliseconds(1'700'000'000'000))), std::string("dd-MM-yyyy"),
                     appIsInstalling, std::string("Asia/Kolkata"),
                     ThemeInfo(ThemeColor::five, Style::solid, true, "#1", "#2", "#3", "#4", FontDetails()),
                     ApplicatioLayout::bottomBar,
                     Language(LanguageType::userChoiceLanguage, {Info{"ar", true}}, std::nullopt, "sales", "acme", "app-1"),
                     Features(true), AppType::paidApp, true, false,
                     EnvironmentProperty({Environment::development, Environment::production}, Environment::development));
}

TEST(ApplicationSmallTypes, IntegerRawValues) {
  EXPECT_EQ(appCategoryFromRawValue(1), AppCategory::personal);
  EXPECT_EQ(appCategoryFromRawValue(2), AppCategory::shared);
  EXPECT_EQ(appCategoryFromRawValue(3), AppCategory::sharedWithGroup);
  EXPECT_EQ(appIconTypeFromRawValue(1), AppIconType::fontIcon);
  EXPECT_EQ(appIconTypeFromRawValue(2), AppIconType::customImage);
  EXPECT_EQ(appIconTypeFromRawValue(3), AppIconType::alphabetIcon);
  EXPECT_EQ(appTypeFromRawValue(0), AppType::mintaraApp);
  EXPECT_EQ(appTypeFromRawValue(1), AppType::installedApp);
  EXPECT_EQ(appTypeFromRawValue(2), AppType::paidApp);
  // 0 and 4 lie just outside the range 1 to 3 of these two enums. `AppType` starts at 0, so its
  // limits, 3 and -1, are checked separately below.
  for (std::int64_t other : {0, 4, -1}) {
    EXPECT_EQ(appCategoryFromRawValue(other), std::nullopt) << other;
    EXPECT_EQ(appIconTypeFromRawValue(other), std::nullopt) << other;
  }
  EXPECT_EQ(appTypeFromRawValue(3), std::nullopt);
  EXPECT_EQ(appTypeFromRawValue(-1), std::nullopt);
  EXPECT_EQ(rawValue(AppCategory::sharedWithGroup), 3);
  EXPECT_EQ(rawValue(AppIconType::alphabetIcon), 3);
  EXPECT_EQ(rawValue(AppType::paidApp), 2);
}

TEST(ApplicationSmallTypes, LogoPreferenceTexts) {
  const std::pair<LogoPreference, const char*> cases[] = {
      {LogoPreference::none, "none"}, {LogoPreference::logo, "company_logo"}, {LogoPreference::appIcon, "app_icon"}};
  // Goes through the text in both directions, so the two conversions cannot drift apart.
  for (auto [preference, text] : cases) {
    EXPECT_EQ(rawValue(preference), text);
    EXPECT_EQ(logoPreferenceFromRawValue(text), preference);
  }
  // The first two are enumerator names, not wire texts; "None" shows that case matters.
  for (const char* other : {"logo", "appIcon", "None", ""}) {
    EXPECT_EQ(logoPreferenceFromRawValue(other), std::nullopt) << other;
  }
}

TEST(ApplicationSmallTypes, EnvironmentPropertyEquality) {
  EnvironmentProperty property({Environment::stage, Environment::production}, Environment::stage);
  EXPECT_EQ(property, EnvironmentProperty({Environment::stage, Environment::production}, Environment::stage));
  // The same two environments in another order make an unequal property, because the vectors are
  // compared element by element.
  EXPECT_NE(property, EnvironmentProperty({Environment::production, Environment::stage}, Environment::stage));
  EXPECT_NE(property, EnvironmentProperty({Environment::stage, Environment::production}, Environment::production));
  // The list is public and may be edited, while the current environment is set only by the
  // constructor; adding to the list leaves it at `stage`.
  property.environments.push_back(Environment::development);
  EXPECT_EQ(property.environments.size(), 3u);
  EXPECT_EQ(property.currentEnvironment(), Environment::stage);
  EXPECT_EQ(Features(true), Features(true));
  EXPECT_NE(Features(true), Features(false));
}

TEST(Application, ConvenienceInitialiserDefaults) {
  Application app("acme", "sales");
  EXPECT_EQ(app.workSpaceName(), "acme");
  EXPECT_EQ(app.appLinkName(), "sales");
  EXPECT_EQ(app.appDisplayName(), std::nullopt);
  EXPECT_EQ(app.backgroundColor(), std::nullopt);
  EXPECT_EQ(app.foregroundColor(), "#ffffff");
  EXPECT_EQ(app.appCategory(), AppCategory::personal);
  EXPECT_EQ(app.appIconType(), AppIconType::alphabetIcon);
  EXPECT_EQ(app.logoPreference(), LogoPreference::none);
  EXPECT_EQ(app.workSpaceID(), std::nullopt);
  EXPECT_EQ(app.createdBy(), std::nullopt);
  EXPECT_EQ(app.appId(), std::nullopt);
  EXPECT_EQ(app.appIconName(), std::nullopt);
  EXPECT_EQ(app.groupName(), std::nullopt);
  EXPECT_EQ(app.creationDate(), std::nullopt);
  EXPECT_EQ(app.dateFormat(), std::nullopt);
  EXPECT_EQ(app.layout(), ApplicatioLayout::oneColumnCard);
  EXPECT_EQ(app.appType(), AppType::mintaraApp);
  EXPECT_FALSE(app.isEditable());
  EXPECT_FALSE(app.isOwner());
  EXPECT_EQ(app.themeInfo(), ThemeInfo::default_());
  EXPECT_EQ(app.themeInfo().themeColor, ThemeColor::one);
  EXPECT_EQ(app.themeInfo().style, Style::outline);
  EXPECT_EQ(app.themeInfo().fontDetails.fontName, "default");
  EXPECT_EQ(app.themeInfo().fontDetails.fontVersion, "1.0");
  // The default language is built from the app's own names, so it carries "sales" and "acme" even
  // though no language was passed.
  Language language = app.language();
  EXPECT_EQ(language.languageType, LanguageType::unknownLanguage);
  EXPECT_TRUE(language.languageArray.empty());
  EXPECT_EQ(language.appID, "");
  EXPECT_EQ(language.appLinkName, "sales");
  EXPECT_EQ(language.appWorkSpaceName, "acme");
  EXPECT_FALSE(app.features().offline);
  EXPECT_EQ(app.environmentProperty(), std::nullopt);
}

TEST(Application, ConvenienceInitialiserKeepsWhatItIsGiven) {
  ThemeInfo theme(ThemeColor::seven, Style::solid, false, "", "", "#000000", "#000000", FontDetails());
  // The names "x" and "y" and the id differ from what the default language would hold. Finding
  // "id" afterwards shows that the given language was kept and not rebuilt from the app's names.
  Language language(LanguageType::defaultLanguage, {Info{"en", false}}, std::nullopt, "x", "y", "id");
  EnvironmentProperty environments({Environment::stage}, Environment::stage);
  // This constructor takes `isEditable` before `isOwner`, the reverse of the full one. Both are
  // bools, so the compiler accepts a swap; the unequal values here expose it.
  Application app("acme", "sales", std::string("Sales"), std::string("#000"), "#111", theme, ApplicatioLayout::slidingPane,
                  language, Features(true), AppType::installedApp, /*isEditable=*/true, /*isOwner=*/false, environments);
  EXPECT_EQ(app.appDisplayName(), "Sales");
  EXPECT_EQ(app.backgroundColor(), "#000");
  EXPECT_EQ(app.foregroundColor(), "#111");
  EXPECT_EQ(app.themeInfo(), theme);
  EXPECT_EQ(app.layout(), ApplicatioLayout::slidingPane);
  EXPECT_EQ(app.language().appID, "id");
  EXPECT_TRUE(app.features().offline);
  EXPECT_EQ(app.appType(), AppType::installedApp);
  EXPECT_TRUE(app.isEditable());
  EXPECT_FALSE(app.isOwner());
  EXPECT_EQ(app.environmentProperty(), environments);
}

TEST(Application, FullInitialiserStoresEveryField) {
  Application app = fullApp();
  EXPECT_EQ(app.appCategory(), AppCategory::sharedWithGroup);
  EXPECT_EQ(app.appIconType(), AppIconType::customImage);
  EXPECT_EQ(app.backgroundColor(), "#123456");
  EXPECT_EQ(app.foregroundColor(), "#abcdef");
  EXPECT_EQ(app.logoPreference(), LogoPreference::logo);
  EXPECT_EQ(app.appLinkName(), "sales");
  EXPECT_EQ(app.appDisplayName(), "Sales");
  EXPECT_EQ(app.workSpaceName(), "acme");
  // The id is a 64-bit number inside an optional, so this comparison checks both that it is
  // present and that it is 77.
  EXPECT_EQ(app.workSpaceID(), 77);
  EXPECT_EQ(app.createdBy(), "alice");
  EXPECT_EQ(app.appId(), "app-1");
  EXPECT_EQ(app.appIconName(), "icon-cart");
  EXPECT_EQ(app.groupName(), "team");
  EXPECT_EQ(app.creationDate(), Date(Date::TimePoint(std::chrono::milliseconds(1'700'000'000'000))));
  EXPECT_EQ(app.dateFormat(), "dd-MM-yyyy");
  EXPECT_EQ(app.layout(), ApplicatioLayout::bottomBar);
  EXPECT_EQ(app.appType(), AppType::paidApp);
  EXPECT_TRUE(app.isOwner());
  EXPECT_FALSE(app.isEditable());
  EXPECT_TRUE(app.features().offline);
  EXPECT_EQ(app.environmentProperty()->currentEnvironment(), Environment::development);
}

TEST(Application, RebuildingFromTheSectionListKeepsTheRestAndStopsInstalling) {
  Application original = fullApp(/*appIsInstalling=*/true);
  ThemeInfo theme = ThemeInfo::default_();
  Language language(LanguageType::userBrowserLanguage, {Info{"fr", false}}, std::nullopt, "sales2", "acme2", "id-2");
  // The replacements differ from the original, for example workspace id 77 to 88, layout
  // `bottomBar` to `oneComponent` and offline true to false, so a value wrongly kept would fail a
  // check below.
  Application rebuilt(original, "sales2", "acme2", 88, "id-2", "Sales 2", theme, ApplicatioLayout::oneComponent,
                      language, Features(false));
  EXPECT_EQ(rebuilt.appLinkName(), "sales2");
  EXPECT_EQ(rebuilt.workSpaceName(), "acme2");
  EXPECT_EQ(rebuilt.workSpaceID(), 88);
  EXPECT_EQ(rebuilt.appId(), "id-2");
  EXPECT_EQ(rebuilt.appDisplayName(), "Sales 2");
  EXPECT_EQ(rebuilt.themeInfo(), theme);
  EXPECT_EQ(rebuilt.layout(), ApplicatioLayout::oneComponent);
  EXPECT_EQ(rebuilt.language(), language);
  EXPECT_FALSE(rebuilt.features().offline);
  // Kept from the original.
  EXPECT_EQ(rebuilt.createdBy(), "alice");
  EXPECT_EQ(rebuilt.backgroundColor(), "#123456");
  EXPECT_EQ(rebuilt.foregroundColor(), "#abcdef");
  EXPECT_EQ(rebuilt.appCategory(), AppCategory::sharedWithGroup);
  EXPECT_EQ(rebuilt.logoPreference(), LogoPreference::logo);
  EXPECT_EQ(rebuilt.groupName(), "team");
  EXPECT_EQ(rebuilt.appType(), AppType::paidApp);
  EXPECT_EQ(rebuilt.environmentProperty(), original.environmentProperty());
  // appIsInstalling has no accessor: it shows through equality with the same rebuild of an app that
  // was not installing.
  Application notInstalling(fullApp(false), "sales2", "acme2", 88, "id-2", "Sales 2", theme,
                            ApplicatioLayout::oneComponent, language, Features(false));
  // The two rebuilds start from apps that differ only in the installing flag, so they can be equal
  // only if rebuilding gives both the same flag. The next check is needed with it: it proves that
  // equality looks at the flag at all.
  EXPECT_EQ(rebuilt, notInstalling);
  EXPECT_NE(fullApp(true), fullApp(false));
}

TEST(Application, EqualityCoversTheFieldsAndTheWritableOnes) {
  EXPECT_EQ(fullApp(), fullApp());
  Application changed = fullApp();
  // Passing `nullopt` clears the id instead of leaving the old one, and that alone makes the app
  // unequal.
  changed.setAppId(std::nullopt);
  EXPECT_NE(changed, fullApp());
  EXPECT_EQ(changed.appId(), std::nullopt);

  Application otherEnvironment = fullApp();
  otherEnvironment.setEnvironmentProperty(EnvironmentProperty({Environment::production}, Environment::production));
  EXPECT_NE(otherEnvironment, fullApp());

  Application copy = fullApp();
  Application alias = copy;
  // Only `alias` is changed; if copies shared their fields, `copy` would now read "changed" too.
  alias.setAppId(std::string("changed"));
  EXPECT_EQ(copy.appId(), "app-1") << "a copy is independent";

  EXPECT_NE(Application("acme", "sales"), Application("acme", "sales", std::string("Sales")));
  // The workspace is the first argument, so these two apps share the link name "sales" and differ
  // by workspace.
  EXPECT_NE(Application("acme", "sales"), Application("other", "sales"));
  // Languages compare without their app names, so the default languages of two names match.
  EXPECT_EQ(Application("acme", "sales").language(), Application("x", "y").language());
}

class ApplicationOffline : public testing::FilesTest {};

TEST_F(ApplicationOffline, ReadsTheFlagUnderLinkNameAndWorkspace) {
  Application inAcme("acme", "sales");
  Application inGlobex("globex", "sales");
  EXPECT_FALSE(inAcme.isOffline()) << "never written";
  // The key takes the link name first, while the constructor takes the workspace first:
  // `Application("acme", "sales")` reads "sales_acme". Both arguments are text, so a swap would
  // compile and look up a different key.
  EXPECT_EQ(ApplicationProtocol::offlineFlagKey("sales", "acme"), "sales_acme");

  // The key is written out literally, not made by `offlineFlagKey`, so a change of its format
  // fails here. Such a change would also leave flags already stored under the old key unread.
  defaults().set("sales_acme", true);
  // `inAcme` was created before the write and still sees it, since the flag is read at the time of
  // the call.
  EXPECT_TRUE(inAcme.isOffline());
  EXPECT_FALSE(inGlobex.isOffline()) << "another workspace has its own key";

  // A stored false and a missing key give the same answer, so `isOffline()` cannot tell the two
  // apart.
  defaults().set("sales_acme", false);
  EXPECT_FALSE(inAcme.isOffline());

  // `isOffline()` is a plain base-class method that gets both names through virtual calls, so a
  // reference to the base finds the key "sales_globex" of the app behind it.
  const ApplicationProtocol& asProtocol = inGlobex;
  defaults().set("sales_globex", true);
  EXPECT_TRUE(asProtocol.isOffline());
}

}  // namespace
}  // namespace omcore
