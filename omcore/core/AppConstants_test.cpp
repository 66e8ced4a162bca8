/*
 * Checks how the host's property list is read, cached and turned into the default configuration.
 * The fixture points the process-wide main bundle at a temporary folder, and its write helpers
 * drop the cached instance after writing, so the next accessor call reads the new contents.
 * Parameterised suites build on the fixture: one feeds unreadable contents, one compares the URLs
 * of a configuration, and one expects a ConfigurationError with a fixed message.
 */
#include "omcore/core/AppConstants.h"

#include <gtest/gtest.h>

#include <fstream>

#include "omcore/core/ConfigurationError.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/PlatformDefaults.h"
#include "omcore/core/internal/AppConstantsReset.h"
#include "testing/TempDir.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

/// Points the main bundle at a folder of the test's own, where it writes "OMAppInfo.plist".
class AppInfoTest : public ::testing::Test {
 protected:
  // The reset follows the change of folder because the cached instance may come from an earlier
  // test.
  void SetUp() override {
    Bundle::main().setResourceDirectory(resources.path());
    detail::resetAppConstantsShared();
  }
  // Bundle::main() outlives the fixture, so it is left pointing at a subfolder the fixture never
  // creates, and the cache is emptied so that no later code sees this test's values.
  void TearDown() override {
    detail::resetAppConstantsShared();
    Bundle::main().setResourceDirectory(resources.path() / "gone");
  }

  void writeInfo(PropertyValue::Dictionary entries) {
    // ASSERT_EQ returns from this helper alone; after a failed write the calling test still runs
    // on, with the cache not reset.
    ASSERT_EQ(writePropertyList(resources / "OMAppInfo.plist", PropertyValue(std::move(entries)), PropertyListFormat::xml),
              std::nullopt);
    detail::resetAppConstantsShared();
  }
  void writeRawInfo(const std::string& bytes) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and closed before the cache is reset.
    std::ofstream(resources / "OMAppInfo.plist", std::ios::binary) << bytes;
    detail::resetAppConstantsShared();
  }

  testing::TempDir resources;
};

TEST_F(AppInfoTest, AccessorsReadTheirKeys) {
  // "Unrelated" holds a number on purpose: a key that App does not know may have any type without
  // making the list unreadable.
  writeInfo({{"AccountsDomain", "accounts.platform.test"},
             {"MintaraDomain", "platform.test"},
             {"AppOwnerName", "acme"},
             {"AppLinkName", "inventory"},
             {"ClientID", "client-1"},
             {"ClientSecret", "s3cret"},
             {"URLScheme", "acmeapp"},
             {"AppDisplayName", "Inventory"},
             {"AppTheme", "blue"},
             {"Unrelated", 42}});
  EXPECT_EQ(AppConstants::accountsDomain(), "accounts.platform.test");
  EXPECT_EQ(AppConstants::mintaraDomain(), "platform.test");
  EXPECT_EQ(AppConstants::workSpaceName(), "acme");
  EXPECT_EQ(AppConstants::appLinkName(), "inventory");
  EXPECT_EQ(AppConstants::clientID(), "client-1");
  EXPECT_EQ(AppConstants::clientSecret(), "s3cret");
  EXPECT_EQ(AppConstants::urlScheme(), "acmeapp");
  EXPECT_EQ(AppConstants::appDisplayName(), "Inventory");
  // "AppTheme" has no text accessor, so the raw field is checked. "blue" names no preset, yet App
  // keeps it as written; only appThemeColor() interprets it.
  EXPECT_EQ(AppConstants::shared()->app->AppTheme, "blue");
  EXPECT_FALSE(AppConstants::isForCustomers());
}

TEST_F(AppInfoTest, MissingKeysAreAbsentAndPortalURLMarksCustomers) {
  writeInfo({{"PortalURL", "https://portal.acme.test/app"}});
  EXPECT_TRUE(AppConstants::isForCustomers());
  EXPECT_EQ(AppConstants::mintaraDomain(), std::nullopt);
  EXPECT_EQ(AppConstants::workSpaceName(), std::nullopt);
}

TEST_F(AppInfoTest, TheFileIsReadOnceUntilReset) {
  writeInfo({{"AppLinkName", "first"}});
  EXPECT_EQ(AppConstants::appLinkName(), "first");
  // Writes directly instead of through writeInfo(), which would reset the cache and hide what is
  // tested here. The next lookup must still give "first", and "second" appears only after the
  // explicit reset.
  ASSERT_EQ(writePropertyList(resources / "OMAppInfo.plist", PropertyValue(PropertyValue::Dictionary{{"AppLinkName", "second"}})),
            std::nullopt);
  EXPECT_EQ(AppConstants::appLinkName(), "first");
  detail::resetAppConstantsShared();
  EXPECT_EQ(AppConstants::appLinkName(), "second");
}

TEST_F(AppInfoTest, AppThemeColorReadsThePresetNumber) {
  // The first three texts name presets. The others must end in `one`: "10" is out of range, " 2"
  // has a leading space, "blue" is no number and "" is empty.
  const std::pair<const char*, ThemeColor> cases[] = {
      {"1", ThemeColor::one}, {"4", ThemeColor::four}, {"9", ThemeColor::nine},
      {"10", ThemeColor::one}, {" 2", ThemeColor::one}, {"blue", ThemeColor::one}, {"", ThemeColor::one}};
  // Runs before anything is written, so it caches an absent App; the reset inside writeInfo() is
  // what lets the loop see its files.
  EXPECT_EQ(AppConstants::appThemeColor(), ThemeColor::one) << "no file";
  for (auto [text, expected] : cases) {
    writeInfo({{"AppTheme", text}});
    EXPECT_EQ(AppConstants::appThemeColor(), expected) << '"' << text << '"';
  }
  writeInfo({{"AppLinkName", "noTheme"}});
  EXPECT_EQ(AppConstants::appThemeColor(), ThemeColor::one);
  writeRawInfo("not a property list");
  EXPECT_EQ(AppConstants::appThemeColor(), ThemeColor::one);
}

// `label` becomes part of the test's name, so it must be unique in its suite and made of letters
// and digits, without spaces.
struct UnreadableCase {
  std::string label;
  std::string bytes;  // written as they are
};

class UnreadableAppInfo : public AppInfoTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableAppInfo, LeavesEveryAccessorAbsent) {
  writeRawInfo(GetParam().bytes);
  EXPECT_FALSE(AppConstants::shared()->app.has_value());
  EXPECT_EQ(AppConstants::mintaraDomain(), std::nullopt);
  EXPECT_EQ(AppConstants::appLinkName(), std::nullopt);
  EXPECT_FALSE(AppConstants::isForCustomers());
  // The file exists, so the default configuration gets past its first check and ends in the last.
  try {
    // defaultConfiguration() has to throw here; returning reaches ADD_FAILURE, since otherwise the
    // test would pass without checking any message.
    OMCoreFrameworkDelegate::defaultConfiguration();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    ASSERT_TRUE(error.is<ConfigurationError>()) << error.description();
    EXPECT_EQ(error.as<ConfigurationError>().message, "MintaraDomain key is missing in OMAppInfo.plist");
  }
}

const std::string plistHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

// "themeIsANumber" carries a good domain and portal URL beside the integer theme, so it shows that
// one wrongly typed key discards the others as well. "topLevelIsAnArray" is a well-formed list
// that fails only because it is not a dictionary.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableAppInfo,
    ::testing::Values(
        UnreadableCase{"themeIsANumber", plistHeader +
                                             "<dict><key>MintaraDomain</key><string>platform.test</string>"
                                             "<key>PortalURL</key><string>https://p.test</string>"
                                             "<key>AppTheme</key><integer>3</integer></dict></plist>"},
        UnreadableCase{"topLevelIsAnArray", plistHeader + "<array><string>platform.test</string></array></plist>"},
        UnreadableCase{"notAPropertyList", "MintaraDomain = platform.test"},
        UnreadableCase{"empty", ""}),
    [](const auto& info) { return info.param.label; });

// ---------------------------------------------------------------------------------------------
// The default configuration

struct ConfigurationCase {
  std::string label;
  PropertyValue::Dictionary info;
  std::string mintaraURL;
};

class DefaultConfiguration : public AppInfoTest, public ::testing::WithParamInterface<ConfigurationCase> {};

TEST_P(DefaultConfiguration, BuildsTheServerURLFromTheFile) {
  writeInfo(GetParam().info);
  auto configuration = OMCoreFrameworkDelegate::defaultConfiguration();
  EXPECT_EQ(configuration.mintaraURL, GetParam().mintaraURL);
  // The remaining service URLs must equal the platform defaults in each case, whatever the host's
  // list says about the domain or portal.
  EXPECT_EQ(configuration.crmURL, PlatformDefaults::crmURL());
  EXPECT_EQ(configuration.mapsURL, PlatformDefaults::mapsURL());
  EXPECT_EQ(configuration.feedbackURL, PlatformDefaults::feedbackURL());
  EXPECT_EQ(configuration.translationURL, PlatformDefaults::translationURL());
  EXPECT_EQ(configuration.editAccessMailbox, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultConfiguration,
    ::testing::Values(
        ConfigurationCase{"mintaraDomain", {{"MintaraDomain", "eu.platform.test"}}, "https://eu.platform.test"},
        ConfigurationCase{"portalWinsOverDomain",
                          {{"MintaraDomain", "eu.platform.test"}, {"PortalURL", "https://portal.acme.test"}},
                          "https://portal.acme.test"},
        ConfigurationCase{"portalPathDropped", {{"PortalURL", "https://portal.acme.test/customers/app"}},
                          "https://portal.acme.test"},
        ConfigurationCase{"portalSchemeAlwaysHttps", {{"PortalURL", "http://portal.acme.test:8080/x"}},
                          "https://portal.acme.test"},
        ConfigurationCase{"domainTakenAsItStands", {{"MintaraDomain", "https://eu.platform.test"}},
                          "https://https://eu.platform.test"}),
    [](const auto& info) { return info.param.label; });

struct ConfigurationErrorCase {
  std::string label;
  std::optional<PropertyValue::Dictionary> info;  // nullopt: no file at all
  std::string message;
};

class DefaultConfigurationError : public AppInfoTest, public ::testing::WithParamInterface<ConfigurationErrorCase> {};

TEST_P(DefaultConfigurationError, ThrowsTheFixedMessage) {
  // With no entries nothing is written, and the fixture's new folder stays without the file, which
  // is the "noFile" case.
  if (GetParam().info) writeInfo(*GetParam().info);
  try {
    OMCoreFrameworkDelegate::defaultConfiguration();
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    ASSERT_TRUE(error.is<ConfigurationError>()) << error.description();
    const auto& e = error.as<ConfigurationError>();
    EXPECT_EQ(e.message, GetParam().message);
    EXPECT_STREQ(e.what(), GetParam().message.c_str());
  }
}

// "portal.acme.test/app" has no scheme, so it reads as a path without a host. "portalDoesNotParse"
// also supplies a usable domain, which shows that a bad portal URL is an error and not a reason to
// fall back to "MintaraDomain".
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultConfigurationError,
    ::testing::Values(
        ConfigurationErrorCase{"noFile", std::nullopt,
                               "Its mandatory to implement func configuration() -> MintaraConfiguration if "
                               "OMAppInfo.plist is not included"},
        ConfigurationErrorCase{"portalWithoutHost", PropertyValue::Dictionary{{"PortalURL", "portal.acme.test/app"}},
                               "Invalid portal url found for key PortalURL"},
        ConfigurationErrorCase{"portalDoesNotParse",
                               PropertyValue::Dictionary{{"PortalURL", "https://portal acme"}, {"MintaraDomain", "x.test"}},
                               "Invalid portal url found for key PortalURL"},
        ConfigurationErrorCase{"noDomain", PropertyValue::Dictionary{{"AppLinkName", "inventory"}},
                               "MintaraDomain key is missing in OMAppInfo.plist"}),
    [](const auto& info) { return info.param.label; });

TEST_F(AppInfoTest, TheFileIsLookedForAfreshOnEveryConfiguration) {
  writeInfo({{"MintaraDomain", "platform.test"}});
  EXPECT_EQ(OMCoreFrameworkDelegate::defaultConfiguration().mintaraURL, "https://platform.test");
  // The contents stay cached, but a file that has gone is noticed.
  std::filesystem::remove(resources / "OMAppInfo.plist");
  // The cache is not reset after the removal, so it still holds "platform.test"; the error must
  // therefore come from looking for the file itself.
  EXPECT_TRUE(testing::throwsErrorOf<ConfigurationError>([] { (void)OMCoreFrameworkDelegate::defaultConfiguration(); }));
}

}  // namespace
}  // namespace omcore
