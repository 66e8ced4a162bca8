/*
 * Checks the conversions of bytes, fonts, colours and locations, along with the notification
 * names. Most tests compare exact results, and tables of rejected inputs cover the refusals.
 * Colours and locations are also sent through both directions, so the writer and the reader are
 * held to the same format.
 */
#include "omcore/core/PlatformExtensions.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/NotificationCenter.h"
#include "testing/TempDir.h"

namespace omcore {
namespace {

TEST(PlatformExtensions, OfflineNotificationNames) {
  // The "ended" member is posted under the name "...Submitted".
  EXPECT_STREQ(NotificationNames::offlineEntriesEnded, "OfflineEntriesSubmitted");
  EXPECT_STREQ(NotificationNames::offlineEntriesSubmitting, "OfflineEntriesSubmitting");
  EXPECT_STREQ(NotificationNames::offlineEntriesChanged, "OfflineEntriesChanged");
  EXPECT_STREQ(NotificationNames::offlineEntriesSubmissionFailed, "OfflineEntriesSubmissionFailed");
  EXPECT_STREQ(NotificationNames::offlineEntriesAdded, "OfflineEntriesAdded");
  EXPECT_STREQ(NotificationNames::offlineEntriesDeleted, "OfflineEntriesDeleted");

  // A centre of its own keeps observers and posts apart from the shared default one.
  NotificationCenter center;
  int heard = 0;
  NotificationObserver observer =
      center.addObserver(NotificationNames::offlineEntriesEnded, [&](const Notification&) { ++heard; });
  center.post("OfflineEntriesSubmitted");
  center.post(NotificationNames::offlineEntriesSubmitting);
  // Two posts were made, but only the one with the literal "OfflineEntriesSubmitted" matches the
  // observed name.
  EXPECT_EQ(heard, 1);
}

TEST(PlatformExtensions, DocumentUrlIsTheDocumentsDirectory) {
  omcore::testing::TempDir root;
  // Points the file locations at a temporary directory, so the real Documents folder is not
  // touched.
  FileLocations::setRoot(root.path());
  EXPECT_EQ(documentUrl(), root.path() / "Documents");
  EXPECT_TRUE(std::filesystem::is_directory(documentUrl()));
  EXPECT_EQ(documentUrl() / OMCoreFramework, root.path() / "Documents" / "OMCoreFramework");
  // The root is a global setting; left in place, it would send later tests to this test's
  // directory.
  FileLocations::resetToDefaults();
}

TEST(PlatformExtensions, Md5IsLowerCaseHex) {
  EXPECT_EQ(md5(Data{}), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5(dataFromString("abc")), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5(dataFromString("<page name=\"Home\"/>")).size(), 32u);
}

TEST(PlatformExtensions, ToJsonDictAnswersObjectsOnly) {
  EXPECT_EQ(toJsonDict(dataFromString("{}")), JSON::object());
  EXPECT_EQ(toJsonDict(dataFromString(R"({"code": 3000, "list": [1]})"))["code"], 3000);
  // The first five are valid JSON with the wrong top level, while the rest do not parse. The last
  // one is a complete object followed by a second, so trailing content is refused too.
  for (const char* bytes : {"[1,2]", "5", "\"text\"", "null", "", "{", "not json", "{\"a\":1}{}"}) {
    SCOPED_TRACE(bytes);
    try {
      (void)toJsonDict(dataFromString(bytes));
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e, ResponseError::invalidJSON);
    }
  }
}

TEST(PlatformExtensions, IsNotEmpty) {
  EXPECT_FALSE(isNotEmpty(Data{}));
  // A single zero byte is still an element: the size counts, not the content.
  EXPECT_TRUE(isNotEmpty(Data{0}));
  EXPECT_FALSE(isNotEmpty(std::map<std::string, int>{}));
  EXPECT_TRUE(isNotEmpty(std::map<std::string, int>{{"a", 1}}));
}

TEST(PlatformExtensions, FontTraitsAreAddedOnlyWhenMissing) {
  const Font plain{"Avenir", 14, false, false};
  const Font bold{"Avenir", 14, true, false};
  const Font italic{"Avenir", 14, false, true};
  const Font both{"Avenir", 14, true, true};
  EXPECT_EQ(getBoldFont(plain), bold);
  EXPECT_EQ(getBoldFont(bold), bold);
  EXPECT_EQ(getBoldFont(italic), both);
  EXPECT_EQ(getItalicFont(plain), italic);
  EXPECT_EQ(getItalicFont(both), both);
  EXPECT_EQ(getBoldItalicFont(plain), both);
  EXPECT_EQ(getBoldItalicFont(bold), both);
  EXPECT_EQ(getBoldItalicFont(italic), both);
  // The system fonts must differ in the bold trait alone for this to hold.
  EXPECT_EQ(getBoldFont(Font::systemFont(11)), Font::boldSystemFont(11));
}

TEST(PlatformExtensions, HexStringTruncatesEachChannel) {
  struct Case {
    Color color;
    std::optional<std::string> hex;
  };
  // The sixth row covers both clamps and the truncation: 1.5 is cut to FF, -0.5 is raised to 00,
  // and 0.999 × 255 = 254.745 becomes 254, or FE. In the second row an alpha of 0.5 leaves no
  // trace in the text.
  const Case cases[] = {
      {{1, 1, 1, 1}, "FFFFFF"},
      {{0, 0, 0, 0.5}, "000000"},
      {{0.5, 0, 0, 1}, "7F0000"},
      {{1, 128.0 / 255.0, 0, 1}, "FF8000"},
      {{0.2, 0.4, 0.6, 1}, "336699"},
      {{1.5, -0.5, 0.999, 1}, "FF00FE"},
      {{std::nan(""), 0, 0, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex.value_or("absent"));
    EXPECT_EQ(hexString(c.color), c.hex);
  }
}

TEST(PlatformExtensions, ColorFromHexString) {
  std::optional<Color> orange = colorFromHexString("#FF8000", 0.25);
  ASSERT_TRUE(orange);
  // Exact comparison of doubles works because the expected values come from the same division by
  // 255 as the reader's.
  EXPECT_EQ(orange->red, 1.0);
  EXPECT_EQ(orange->green, 128.0 / 255.0);
  EXPECT_EQ(orange->blue, 0.0);
  EXPECT_EQ(orange->alpha, 0.25);
  EXPECT_EQ(hexString(*orange), "FF8000");

  EXPECT_EQ(colorFromHexString("#ff8000", 1), colorFromHexString("#FF8000", 1));
  // Digits are read as far as they go: "#12GGGG" is 0x12, all blue.
  EXPECT_EQ(colorFromHexString("#12GGGG", 1), (Color{0, 0, 0x12 / 255.0, 1}));

  // "FF8000" lacks the "#"; "#FFF", "#FF80000", the empty text, "#" and the one with a leading
  // space are not 7 characters long; "#GGGGGG" has the right length but no digit.
  for (const char* rejected : {"FF8000", "#FFF", "#GGGGGG", "#FF80000", "", "#", " #FF8000"}) {
    SCOPED_TRACE(rejected);
    EXPECT_EQ(colorFromHexString(rejected, 1), std::nullopt);
  }
  // Length counts characters, not bytes: "#12345é" is 7 characters (8 bytes), "é" being no digit.
  EXPECT_EQ(colorFromHexString("#12345\xC3\xA9", 1), (Color{0x01 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1}));
  // ... and "e" with a combining acute accent is one character too.
  EXPECT_TRUE(colorFromHexString("#12345e\xCC\x81", 1));
}

TEST(PlatformExtensions, LocationJsonText) {
  Location location;
  location.latitude = 12.5;
  location.longitude = -7.25;
  EXPECT_EQ(toJsonString(location), "{\n  \"lat\" : 12.5,\n  \"lon\" : -7.25\n}");

  // The pairs include 0.1, which has no exact binary form, the ends of the coordinate ranges, and
  // a number as small as 1e-300. Each must come back as the identical double, so the comparison
  // below allows no tolerance.
  for (auto [lat, lon] : {std::pair{0.1, 0.2}, {48.858844, 2.294351}, {-90.0, 180.0}, {1e-300, 123456789.125}}) {
    Location original;
    original.latitude = lat;
    original.longitude = lon;
    std::optional<Location> back = locationFromJsonString(toJsonString(original));
    ASSERT_TRUE(back) << toJsonString(original);
    EXPECT_EQ(back->latitude, lat);
    EXPECT_EQ(back->longitude, lon);
  }
}

TEST(PlatformExtensions, LocationFromJsonString) {
  // Member order does not matter, integers are accepted, and a further member such as "alt" is
  // ignored as long as it is a number.
  std::optional<Location> read = locationFromJsonString(R"({"lon": 2, "lat": 1, "alt": 30.5})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->latitude, 1.0);
  EXPECT_EQ(read->longitude, 2.0);

  // The fourth row holds a usable lat and lon and fails only because "name" is a text. true and
  // null are refused since neither is a JSON number.
  for (const char* rejected : {
           R"({"lat": "1", "lon": 2})",
           R"({"lat": 1})",
           R"({"lon": 1})",
           R"({"lat": 1, "lon": 2, "name": "x"})",
           R"({"lat": true, "lon": 2})",
           R"({"lat": null, "lon": 2})",
           R"([1, 2])",
           "not json",
           "",
       }) {
    SCOPED_TRACE(rejected);
    EXPECT_EQ(locationFromJsonString(rejected), std::nullopt);
  }
}

}  // namespace
}  // namespace omcore
