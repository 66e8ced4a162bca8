/*
 * Checks the derived contacts address, the default service URLs and the configuration check. The
 * address cases run as one parameterised test, each under its own label, and compare with the
 * default where no host can be replaced. The default URLs hang on a domain that is shared by the
 * whole process, so the test that changes it also has to put it back.
 */
#include "omcore/core/MintaraConfiguration.h"

#include <gtest/gtest.h>

#include "omcore/core/PlatformDefaults.h"
#include "omcore/platform/SettingError.h"

namespace omcore {
namespace {

struct ContactsCase {
  std::string label;
  std::string mintaraURL;
  std::string expected;  // "" stands for the fixed default
};

class ContactsServerUrl : public ::testing::TestWithParam<ContactsCase> {};

TEST_P(ContactsServerUrl, ReplacesTheFirstHostLabel) {
  MintaraConfiguration configuration{GetParam().mintaraURL, std::nullopt, std::nullopt};
  // The default is asked for at run time instead of being written into the table, so these cases
  // hold for whichever platform domain is set.
  const std::string expected = GetParam().expected.empty() ? PlatformDefaults::contactsURL() : GetParam().expected;
  EXPECT_EQ(configuration.getContactsServerUrl(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactsServerUrl,
    ::testing::Values(ContactsCase{"threeLabels", "https://eu.platform.test", "https://contacts.platform.test"},
                      ContactsCase{"twoLabels", "https://platform.test", "https://contacts.test"},
                      ContactsCase{"oneLabel", "https://intranet", "https://contacts"},
                      ContactsCase{"portAndPathKept", "http://api.platform.test:8080/base", "http://contacts.platform.test:8080/base"},
                      ContactsCase{"noHost", "platform.test", ""},
                      ContactsCase{"emptyHost", "https:///x", ""},
                      ContactsCase{"doesNotParse", "https://bad host", ""},
                      ContactsCase{"empty", "", ""}),
    [](const auto& info) { return info.param.label; });

TEST(PlatformDefaults, ServiceURLsLiveUnderOneSettableDomain) {
  EXPECT_EQ(PlatformDefaults::contactsURL(), "https://contacts.mintara.example");
  EXPECT_EQ(PlatformDefaults::crmURL(), "https://crm.mintara.example");
  EXPECT_EQ(PlatformDefaults::mapsURL(), "https://maps.mintara.example");
  EXPECT_EQ(PlatformDefaults::feedbackURL(), "https://app.mintara.example");
  EXPECT_EQ(PlatformDefaults::translationURL(), "https://gadgets.mintara.example");
  PlatformDefaults::setPlatformDomain("corp.test");
  EXPECT_EQ(PlatformDefaults::mapsURL(), "https://maps.corp.test");
  EXPECT_EQ(PlatformDefaults::feedbackURL(), "https://app.corp.test");
  EXPECT_EQ(PlatformDefaults::translationURL(), "https://gadgets.corp.test");
  // "::" yields no usable host, so this takes the fallback and shows that the default follows the
  // new domain at once.
  EXPECT_EQ(MintaraConfiguration{"::"}.getContactsServerUrl(), "https://contacts.corp.test");
  // Without this reset, later tests in the same process, or a repeat of this one, would still see
  // corp.test.
  PlatformDefaults::setPlatformDomain("");
  EXPECT_EQ(PlatformDefaults::platformDomain(), "mintara.example");
}

TEST(MintaraConfiguration, TheOfflinePasswordKeyMustBe32BytesAndIsNeverNamed) {
  struct KeyCase {
    std::optional<std::size_t> size;
    bool accepted;
  };
  // No key is accepted but a key of size 0 is not: leaving the optional empty differs from giving
  // an empty key. 31 and 33 sit on either side of the one valid length.
  const std::vector<KeyCase> cases{{std::nullopt, true}, {32, true}, {31, false}, {33, false}, {0, false}, {64, false}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.size ? std::to_string(*c.size) : "none");
    MintaraConfiguration configuration{"https://h.test"};
    if (c.size) configuration.offlinePasswordKey = Data(*c.size, 0x5A);  // 'Z'
    const auto problem = configuration.check();
    if (c.accepted) {
      EXPECT_EQ(problem, std::nullopt);
      continue;
    }
    ASSERT_TRUE(problem.has_value());
    ASSERT_TRUE(problem->is<SettingError>());
    // check() fills the last field with the lengths, yet it is empty here, so this holds only if
    // SettingError's equality leaves that field out. The description below covers the text itself.
    EXPECT_EQ(problem->as<SettingError>(),
              (SettingError{SettingError::Case::unusableKey, "offline password key", "", ""}));
    EXPECT_EQ(problem->description(), "SettingError.unusableKey(offline password key: 32 bytes needed, " +
                                          std::to_string(*c.size) + " given)");
    // The key is a run of 'Z' bytes, so any stretch of it copied into the message would show up as
    // "ZZ".
    EXPECT_EQ(problem->description().find("ZZ"), std::string::npos);
  }
  // An unusable server address is named first.
  MintaraConfiguration both{"ftp://h.test"};
  both.offlinePasswordKey = Data(31, 1);
  ASSERT_TRUE(both.check().has_value());
  EXPECT_EQ(both.check()->as<SettingError>().kind, SettingError::Case::unusableServerAddress);
}

}  // namespace
}  // namespace omcore
