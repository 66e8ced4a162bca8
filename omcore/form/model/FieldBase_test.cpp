/*
 * Pins the text of generated identifiers, the default attributes of a field and the raw values of
 * description types. The fixture replaces the clock, the time zone and the random source, so its
 * tests can compare whole identifiers. The plain tests run without it and can only match a
 * generated name against a pattern.
 */
#include "omcore/form/model/FieldBase.h"

#include <gtest/gtest.h>

#include <regex>

#include "omcore/core/Date.h"
#include "omcore/core/TimeZone.h"
#include "omcore/form/model/GeneratedIdentifier.h"
#include "omcore/platform/Locale.h"

namespace omcore {
namespace {

// Fixes the clock, the time zone, the locale and the random source for one test, and restores
// them after it.
class GeneratedIdentifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2026-03-05 07:08:09.123 UTC.
    Date::setClock([] { return Date::fromMillisecondsSince1970(1772694489123); });
    TimeZone::setCurrent(TimeZone::fromIdentifier("Asia/Kolkata"));
    // The source reads the fixture's members through the captured pointer, so a test can change
    // the number between calls; TearDown must unhook it before the fixture is destroyed.
    setGeneratedIdentifierRandomSource([this](std::int64_t bound) {
      lastBound = bound;
      return nextRandom;
    });
  }
  void TearDown() override {
    Date::setClock(nullptr);
    TimeZone::setCurrent(std::nullopt);
    Locale::setCurrent(std::nullopt);
    setGeneratedIdentifierRandomSource(nullptr);
  }

  std::int64_t nextRandom = 42;
  std::int64_t lastBound = 0;
};

// The moment reads day, month, year, hour, minute, second, fraction: 05 03 2026 12 38 09 1230, 18
// digits. The random number follows without padding, so the total length varies.
TEST_F(GeneratedIdentifierTest, IsTheLocalMomentThenTheRandomNumber) {
  // 12:38:09.123 in India (UTC+5:30); four fraction digits.
  EXPECT_EQ(generatedIdentifier(), "050320261238091230" "42");
  EXPECT_EQ(lastBound, 999999);
  nextRandom = 0;
  EXPECT_EQ(generatedIdentifier(), "050320261238091230" "0");
  nextRandom = 999998;
  EXPECT_EQ(FieldBase::generatedLinkName(), "050320261238091230" "999998_LinkName");
}

TEST_F(GeneratedIdentifierTest, StaysASCIIAndGregorianInAnyDeviceLocale) {
  for (const char* locale : {"ar_EG", "th_TH@calendar=buddhist", "ja_JP@calendar=japanese", "hi_IN@numbers=deva"}) {
    // A Buddhist calendar would write the year 2026 as 2569, and Devanagari numbering would change
    // the digits themselves; neither may show in the identifier.
    Locale::setCurrent(Locale(locale));
    EXPECT_EQ(generatedIdentifier(), "050320261238091230" "42") << locale;
  }
}

TEST(FieldBaseDefaults, AreTheDocumentedOnesWithAGeneratedLinkName) {
  setGeneratedIdentifierRandomSource(nullptr);
  const FieldBase base;
  EXPECT_EQ(base.fieldType, FieldType::section);
  EXPECT_EQ(base.fieldColumn, 1);
  EXPECT_EQ(base.formCompId, 0);
  EXPECT_FALSE(base.isHidden || base.isDisabled || base.isAdminOnly || base.hasInitialValue || base.fieldRequired ||
               base.isUnique || base.onUserInputExists || base.formulaExists || base.dynamicPicklistExists ||
               base.isReadOnly || base.isPii || base.isConnectedToQuva || base.hasQuvaInOnUserInput);
  EXPECT_EQ(base.description, (Description{DescriptionType::none, ""}));
  // Eighteen digits for the moment, then one to six for the unpadded random number.
  EXPECT_TRUE(std::regex_match(base.linkName, std::regex("[0-9]{18}[0-9]{1,6}_LinkName"))) << base.linkName;
  // A base that names its link name keeps it.
  const FieldBase named{.fieldType = FieldType::email, .linkName = "Email"};
  EXPECT_EQ(named.linkName, "Email");
}

TEST(FieldBaseDefaults, UpdateAttributeChangesOneAttribute) {
  FieldBase base{.linkName = "a"};
  const FieldBase before = base;
  base.updateAttributeIsHidden(true);
  base.updateAttributeIsDisabled(true);
  base.updateAttributeErrorMessage("Enter a value");
  // Comparing whole values also catches an updater that touches a neighbouring attribute.
  FieldBase expected = before;
  expected.isHidden = true;
  expected.isDisabled = true;
  expected.errorMessage = "Enter a value";
  EXPECT_EQ(base, expected);
}

TEST(DescriptionTypes, ReadOnlyTheirRawValues) {
  EXPECT_EQ(descriptionTypeFromRawValue(0), DescriptionType::none);
  EXPECT_EQ(descriptionTypeFromRawValue(1), DescriptionType::tooltip);
  EXPECT_EQ(descriptionTypeFromRawValue(2), DescriptionType::helpText);
  EXPECT_EQ(descriptionTypeFromRawValue(3), std::nullopt);
  EXPECT_EQ(descriptionTypeFromRawValue(-1), std::nullopt);
  EXPECT_EQ(rawValue(DescriptionType::helpText), 2);
}

}  // namespace
}  // namespace omcore
