/*
 * Checks the reported version and its gates, the numeric ordering behind them, and the conversion
 * of page orientations to and from their raw texts. The ordering is tested through passes() with a
 * table and then directly, since passes() cannot tell an equal version from a greater one.
 */
#include "omcore/report/services/ReportVersionManager.h"

#include <gtest/gtest.h>

#include "omcore/report/services/PDFOrientation.h"

namespace omcore {
namespace {

TEST(ReportVersionManager, VersionAndGates) {
  EXPECT_EQ(ReportVersionManager::version(), "2.4");
  EXPECT_TRUE(ReportVersionManager::supportNumberFormatting());
  EXPECT_FALSE(ReportVersionManager::supportCurrencyRawDataParsing());
  EXPECT_TRUE(ReportVersionManager::supportsOfflineCursorFetch());
  EXPECT_TRUE(ReportVersionManager::supportAutoFilterSeperation());
  EXPECT_TRUE(ReportVersionManager::supportUDServerDownload());
}

TEST(ReportVersionManager, GatesCompareVersionsNumerically) {
  struct Case {
    const char* version;
    const char* minimum;
    bool passes;
  };
  // The digit runs of the last row do not fit in 64 bits, so they test the comparison by length.
  // "2.04" passes against "2.4" because leading zeros are dropped, and an empty minimum admits
  // "2.4" because nothing is ordered before an empty text.
  const Case cases[] = {
      {"2.4", "2.4", true},   {"2.4", "2.2", true},    {"2.4", "2.3", true},  {"2.4", "2.10", false},
      {"2.4", "2.5", false},  {"2.4", "3", false},     {"2.4", "2", true},    {"2.4", "2.4.1", false},
      {"2.10", "2.9", true},  {"2.04", "2.4", true},   {"10.0", "9.9", true}, {"2.4", "", true},
      {"", "2.4", false},     {"2.4a", "2.4", true},   {"2.4", "2.4a", false},
      {"2.99999999999999999999999", "2.100000000000000000000000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " against " + c.minimum);
    EXPECT_EQ(ReportVersionManager::passes(c.version, c.minimum), c.passes);
  }
  EXPECT_EQ(compareNumerically("2.4", "2.10"), std::strong_ordering::less);
  EXPECT_EQ(compareNumerically("2.10", "2.4"), std::strong_ordering::greater);
  EXPECT_EQ(compareNumerically("2.4", "2.4"), std::strong_ordering::equal);
  EXPECT_EQ(compareNumerically("a", "b"), std::strong_ordering::less);
}

TEST(PDFOrientation, RawValues) {
  EXPECT_EQ(pdfOrientationFromRawValue("landscape"), PDFOrientation::landscape);
  EXPECT_EQ(pdfOrientationFromRawValue("portrait"), PDFOrientation::portrait);
  // Raw values match by exact case, and a text that names no orientation gives nothing rather than
  // a default.
  EXPECT_EQ(pdfOrientationFromRawValue("Landscape"), std::nullopt);
  EXPECT_EQ(pdfOrientationFromRawValue(""), std::nullopt);
  EXPECT_EQ(rawValue(PDFOrientation::landscape), "landscape");
  EXPECT_EQ(rawValue(PDFOrientation::portrait), "portrait");
}

}  // namespace
}  // namespace omcore
