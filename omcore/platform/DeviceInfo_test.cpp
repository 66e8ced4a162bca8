/*
 * Checks the os-release parser on literal text, then detection and host values through
 * `DeviceInfo`, then the idiom names. The settings are shared by the whole process, so the tests
 * that read them begin with a reset and do not depend on the order they run in.
 */
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/internal/OSRelease.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

namespace omcore {
namespace {

TEST(DeviceInfo, ParsesOSReleaseFiles) {
  const auto variables = detail::parseOSRelease(
      "# a comment\n"
      "NAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\n"
      "ID=debian\n"
      "PRETTY_NAME='Single \"quoted\"'\n"
      "ESCAPED=\"say \\\"hi\\\" \\$HOME \\\\\"\n"
      "  INDENTED=yes  \r\n"
      "EMPTY=\n"
      "UNBALANCED=\"open\n"
      "BAD KEY=x\n"
      "=novalue\n"
      "no equals sign\n"
      "DANGLING=\"ends with \\\"\n");
  // `EMPTY` is present with an empty value, and single quotes keep the double quotes inside them.
  // The last five lines leave no entry: no closing quote, a space in the key, no key, no equals
  // sign, and a final quote that is escaped.
  const std::map<std::string, std::string> expected = {
      {"NAME", "Debian GNU/Linux"}, {"VERSION_ID", "12"}, {"ID", "debian"}, {"PRETTY_NAME", "Single \"quoted\""},
      {"ESCAPED", "say \"hi\" $HOME \\"}, {"INDENTED", "yes"}, {"EMPTY", ""},
  };
  EXPECT_EQ(variables, expected);
  EXPECT_TRUE(detail::parseOSRelease("").empty());
}

TEST(DeviceInfo, DetectsValuesFromTheSystem) {
  DeviceInfo::resetToDefaults();
  EXPECT_FALSE(DeviceInfo::systemName().empty());
  EXPECT_FALSE(DeviceInfo::model().empty());
  char host[HOST_NAME_MAX + 1] = {};
  // Asks the system the same way `DeviceInfo::name` does; the spare zero byte keeps the name
  // terminated.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(DeviceInfo::name(), host);
  EXPECT_EQ(DeviceInfo::userInterfaceIdiom(), UserInterfaceIdiom::phone);
}

TEST(DeviceInfo, HostValuesWinUntilReset) {
  DeviceInfo::resetToDefaults();
  // Taken before any host value is set, to compare with after clearing.
  const std::string detectedName = DeviceInfo::systemName();
  const std::string detectedModel = DeviceInfo::model();
  DeviceInfo::setSystemName("Kiosk OS");
  DeviceInfo::setSystemVersion("3.1");
  DeviceInfo::setModel("Terminal X");
  DeviceInfo::setName("front-desk");
  DeviceInfo::setUserInterfaceIdiom(UserInterfaceIdiom::pad);
  EXPECT_EQ(DeviceInfo::systemName(), "Kiosk OS");
  EXPECT_EQ(DeviceInfo::systemVersion(), "3.1");
  EXPECT_EQ(DeviceInfo::model(), "Terminal X");
  EXPECT_EQ(DeviceInfo::name(), "front-desk");
  EXPECT_EQ(DeviceInfo::userInterfaceIdiom(), UserInterfaceIdiom::pad);

  // Clears one value only: the name is detected again while the model keeps the host's value.
  DeviceInfo::setSystemName(std::nullopt);
  EXPECT_EQ(DeviceInfo::systemName(), detectedName);
  EXPECT_EQ(DeviceInfo::model(), "Terminal X");
  DeviceInfo::resetToDefaults();
  EXPECT_EQ(DeviceInfo::model(), detectedModel);
  EXPECT_EQ(DeviceInfo::userInterfaceIdiom(), UserInterfaceIdiom::phone);
}

TEST(DeviceInfo, IdiomRawValuesRoundTrip) {
  for (auto idiom : {UserInterfaceIdiom::unspecified, UserInterfaceIdiom::phone, UserInterfaceIdiom::pad,
                     UserInterfaceIdiom::tv, UserInterfaceIdiom::car, UserInterfaceIdiom::desktop}) {
    EXPECT_EQ(userInterfaceIdiomFromRawValue(rawValue(idiom)), idiom) << rawValue(idiom);
  }
  EXPECT_EQ(rawValue(UserInterfaceIdiom::pad), "pad");
  // Matching is case-sensitive, and unknown text gives nothing, not `unspecified`.
  EXPECT_EQ(userInterfaceIdiomFromRawValue("Phone"), std::nullopt);
  EXPECT_EQ(userInterfaceIdiomFromRawValue(""), std::nullopt);
}

}  // namespace
}  // namespace omcore
