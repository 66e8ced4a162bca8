/*
 * Checks the rewriting of time and date-time texts, with zone, locale and current moment given by
 * `FixedDateSettings`, so that results do not hang on the machine or the day. Two tables, for time
 * and for date-time fields, run through one parameterised test. A separate test settles the
 * century of two-digit years, which the tables cannot show because their output writes two digits
 * as well.
 */
#include "omcore/core/TimeNormalizer.h"

#include <string>

#include <gtest/gtest.h>

#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;

struct NormalizeCase {
  const char* value;
  TimeNormalizer::FieldKind type;
  const char* dateFormat;
  bool is24Hour;
  bool showSeconds;
  const char* expected;
};

// GoogleTest calls this to describe a failing row by its inputs rather than by the struct's bytes.
void PrintTo(const NormalizeCase& value, std::ostream* os) {
  *os << "'" << value.value << "' "
      << (value.type == TimeNormalizer::FieldKind::dateTime ? "date-time '" : "time '") << value.dateFormat
      << "' " << (value.is24Hour ? "24h" : "12h") << (value.showSeconds ? " with seconds" : "");
}

class TimeNormalizerTest : public ::testing::TestWithParam<NormalizeCase> {
 protected:
  // The German locale makes the use of "en" visible: "Dec" is read and written, while "Dez" comes
  // back unchanged.
  FixedDateSettings settings{"Europe/Berlin", "de_DE", FixedDateSettings::utc(2026, 3, 5, 12, 0)};
};

TEST_P(TimeNormalizerTest, Normalizes) {
  const NormalizeCase& c = GetParam();
  // Tokyo has no clock change in March, so the refused 02:30 on 29 March shows that the Berlin
  // zone counts, not the one given here.
  DateTimeFormatProperties properties{c.dateFormat, "Asia/Tokyo", c.is24Hour};
  EXPECT_EQ(TimeNormalizer::normalize(c.value, c.type, properties, c.showSeconds), c.expected);
}

constexpr TimeNormalizer::FieldKind kTime = TimeNormalizer::FieldKind::time;
constexpr TimeNormalizer::FieldKind kDateTime = TimeNormalizer::FieldKind::dateTime;

// Reading has to reach the end of the text: "HH:mm" turns down "02:05 PM", which "hh:mm a" then
// reads, and "14:05 extra" fits no pattern. Seconds absent from the text are written as 00.
INSTANTIATE_TEST_SUITE_P(
    TimeFields, TimeNormalizerTest,
    ::testing::Values(NormalizeCase{"14:05:30", kTime, "", false, false, "02:05 PM"},
                      NormalizeCase{"14:05:30", kTime, "", false, true, "02:05:30 PM"},
                      NormalizeCase{"14:05:30", kTime, "", true, false, "14:05"},
                      NormalizeCase{"14:05:30", kTime, "", true, true, "14:05:30"},
                      NormalizeCase{"14:05", kTime, "", true, true, "14:05:00"},
                      NormalizeCase{"02:05 PM", kTime, "", true, false, "14:05"},
                      NormalizeCase{"02:05 pm", kTime, "", true, false, "14:05"},
                      NormalizeCase{"12:00 AM", kTime, "", true, true, "00:00:00"},
                      NormalizeCase{"02:05:09 AM", kTime, "", false, true, "02:05:09 AM"},
                      NormalizeCase{"00:30", kTime, "", false, false, "12:30 AM"},
                      // Strict reading: one digit does not fill a two-letter field.
                      NormalizeCase{"9:5", kTime, "", true, false, "9:5"},
                      NormalizeCase{"10:30 PM", kTime, "", true, false, "22:30"},
                      NormalizeCase{"not a time", kTime, "", true, false, "not a time"},
                      NormalizeCase{"25:00", kTime, "", true, false, "25:00"},
                      NormalizeCase{"", kTime, "", true, false, ""},
                      NormalizeCase{"14:05 extra", kTime, "", true, false, "14:05 extra"},
                      // A time field ignores the date pattern.
                      NormalizeCase{"14:05", kTime, "dd-MMM-yyyy", false, false, "02:05 PM"}));

// A date-time field needs its date: "14:05" alone fits no pattern with a date in front and stays
// as it was.
INSTANTIATE_TEST_SUITE_P(
    DateTimeFields, TimeNormalizerTest,
    ::testing::Values(
        NormalizeCase{"12-Dec-2026 14:05", kDateTime, "dd-MMM-yyyy", false, false, "12-Dec-2026 02:05 PM"},
        NormalizeCase{"12-Dec-2026 02:05 PM", kDateTime, "dd-MMM-yyyy", true, true, "12-Dec-2026 14:05:00"},
        NormalizeCase{"12-Dec-2026 14:05:59", kDateTime, "dd-MMM-yyyy", false, true, "12-Dec-2026 02:05:59 PM"},
        NormalizeCase{"03/28/2026 02:30", kDateTime, "MM/dd/yyyy", true, false, "03/28/2026 02:30"},
        // 02:30 does not exist in Berlin on 29 March 2026 (clocks go from 02:00 to 03:00): a
        // strict reading refuses it, so the text stays as it was.
        NormalizeCase{"03/29/2026 02:30", kDateTime, "MM/dd/yyyy", true, false, "03/29/2026 02:30"},
        NormalizeCase{"03/29/2026 02:30 AM", kDateTime, "MM/dd/yyyy", true, false, "03/29/2026 02:30 AM"},
        NormalizeCase{"03/29/2026 03:30", kDateTime, "MM/dd/yyyy", false, false, "03/29/2026 03:30 AM"},
        NormalizeCase{"14:05", kDateTime, "dd-MMM-yyyy", true, false, "14:05"},
        NormalizeCase{"12-Dez-2026 14:05", kDateTime, "dd-MMM-yyyy", true, false, "12-Dez-2026 14:05"},
        // Two-digit years fall into 1947 to 2046 in 2026, for lower- and upper-case letters.
        NormalizeCase{"01-01-46 10:00", kDateTime, "dd-MM-yy", true, false, "01-01-46 10:00"},
        NormalizeCase{"31-12-47 22:15", kDateTime, "dd-MM-yy", false, false, "31-12-47 10:15 PM"}));

TEST(TimeNormalizerYearTest, TwoDigitYearsInTheDatePatternUseTheMovingWindow) {
  // The weekday the output writes tells which century the two-digit year was read in:
  // 1 March 2046 is a Thursday, 1 March 1946 a Friday, 1 March 1947 a Saturday.
  FixedDateSettings settings{"UTC", "en_US", FixedDateSettings::utc(2026, 3, 5, 12, 0)};
  DateTimeFormatProperties properties{"EEE dd-MM-yy", "", true};
  // The window starts in 2026 − 79 = 1947, so 46 means 2046 and 47 means 1947. The input says
  // "Mon" both times; the weekday written is worked out from the date, not copied from the text.
  EXPECT_EQ(TimeNormalizer::normalize("Mon 01-03-46 10:00", TimeNormalizer::FieldKind::dateTime, properties, false),
            "Thu 01-03-46 10:00");
  EXPECT_EQ(TimeNormalizer::normalize("Mon 01-03-47 10:00", TimeNormalizer::FieldKind::dateTime, properties, false),
            "Sat 01-03-47 10:00");
  // Four letters read the year as written.
  DateTimeFormatProperties four{"EEE dd-MM-yyyy", "", true};
  // The year 2046 written in full gives the same Thursday as 46 did above.
  EXPECT_EQ(TimeNormalizer::normalize("Mon 01-03-2046 10:00", TimeNormalizer::FieldKind::dateTime, four, false),
            "Thu 01-03-2046 10:00");
}

}  // namespace
}  // namespace omcore
