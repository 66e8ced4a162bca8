/*
 * Checks how a time of day is read from text, which texts are refused, and how two times compare.
 * The read, failure and comparison tests are table driven, so a new input is one more row and runs
 * as its own test. Successful reads and comparisons go through one helper that fills a fresh Time.
 * The failure tests call set themselves, because they look at the error or at what was stored
 * before it.
 */
#include "omcore/core/Time.h"

#include <string>

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

// Lets an error from set escape, so a row whose text cannot be read fails its test instead of
// comparing a half-filled Time.
Time parsed(std::string_view text) {
  Time time;
  time.set(text);
  return time;
}

struct ReadCase {
  const char* text;
  int hour;
  int minute;
  int second;
  // Expected in upper case however the text spells it; std::nullopt means the text had no marker.
  std::optional<std::string> meridiem;
  // hour stays as written and this is its 24-hour value: "12:00 AM" keeps hour 12 and gives 0
  // here.
  int hour24;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& value, std::ostream* os) { *os << "'" << value.text << "'"; }

class TimeReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TimeReadTest, Reads) {
  const ReadCase& c = GetParam();
  Time time = parsed(c.text);
  EXPECT_EQ(time.hour, c.hour);
  EXPECT_EQ(time.minute, c.minute);
  EXPECT_EQ(time.second, c.second);
  EXPECT_EQ(time.meridiem, c.meridiem);
  EXPECT_EQ(time.hour24(), c.hour24);
}

// Some rows pin lenient reading: "1030" has no colon and gives midnight, a fourth part such as 99
// is ignored, and "+7:-0" reads as 7:00. In "10:3AM0" taking the marker out of the minute part
// leaves "30".
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeReadTest,
    ::testing::Values(ReadCase{"10:30 pm", 10, 30, 0, "PM", 22}, ReadCase{"10:30PM", 10, 30, 0, "PM", 22},
                      ReadCase{"22:30:15", 22, 30, 15, std::nullopt, 22},
                      ReadCase{"10:59 PM", 10, 59, 0, "PM", 22}, ReadCase{"23:59:59", 23, 59, 59, std::nullopt, 23},
                      ReadCase{"12:00 AM", 12, 0, 0, "AM", 0}, ReadCase{"12:30 PM", 12, 30, 0, "PM", 12},
                      ReadCase{"00:00", 0, 0, 0, std::nullopt, 0}, ReadCase{"1030", 0, 0, 0, std::nullopt, 0},
                      ReadCase{"10:30:15:99", 10, 30, 15, std::nullopt, 10},
                      ReadCase{"10:3AM0", 10, 30, 0, "AM", 10},
                      ReadCase{"10:30:15 PM", 10, 30, 15, "PM", 22},
                      ReadCase{"10:30 am:15", 10, 30, 15, "AM", 10},
                      ReadCase{"+7:-0", 7, 0, 0, std::nullopt, 7},
                      ReadCase{"09:05 Am", 9, 5, 0, "AM", 9},
                      ReadCase{"", 0, 0, 0, std::nullopt, 0}));

TEST(TimeComponentTest, RemovesEveryMarkerBeforeReading) {
  Time time;
  EXPECT_EQ(time.getComponent("3AM0"), 30);
  EXPECT_EQ(time.meridiem, "AM");
  EXPECT_EQ(time.getComponent("PM5PM"), 5);
  EXPECT_EQ(time.meridiem, "PM");
  EXPECT_EQ(time.getComponent("45"), 45);
  EXPECT_EQ(time.meridiem, "PM");  // unchanged by a part without a marker
  EXPECT_EQ(time.getComponent("07 am"), 7);
  EXPECT_EQ(time.meridiem, "AM");
}

class TimeFailureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TimeFailureTest, FailsWithTheCoderError) {
  Time time;
  try {
    time.set(GetParam());
    FAIL() << "no error for '" << GetParam() << "'";
  } catch (const Error& error) {
    EXPECT_EQ(error, FormError::formCoderError());
    EXPECT_EQ(exported::errorFromCurrentException(), FormError::formCoderError());
  }
}

// Several rows sit just past one that reads: one space before the marker is accepted, two are not.
INSTANTIATE_TEST_SUITE_P(Cases, TimeFailureTest,
                         ::testing::Values("10:60", "24:00", "-1:00", "10:30 XM", "10:30  PM", "10:30 P M", "aa:10",
                                           ":30", "10:", "10: 30", "10:30:60", "10:30:5x", "10:30 PM extra",
                                           "10:AMPM", "10:3 0", " 10:30", "10:--5"));

TEST(TimePartialReadTest, KeepsThePartsReadBeforeTheFailure) {
  Time time;
  EXPECT_TRUE(testing::throwsErrorOf<FormError>([&] { time.set("11:45:99"); }));
  // Hour and minute are stored before 99 is refused as seconds, and a failed set does not roll
  // them back.
  EXPECT_EQ(time.hour, 11);
  EXPECT_EQ(time.minute, 45);
  EXPECT_EQ(time.second, 0);
}

struct CompareCase {
  const char* left;
  const char* right;
  int order;  // -1 left < right, 0 equal, 1 left > right
};

void PrintTo(const CompareCase& value, std::ostream* os) { *os << "'" << value.left << "' vs '" << value.right << "'"; }

class TimeCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TimeCompareTest, ComparesOnTheTwentyFourHourClock) {
  Time left = parsed(GetParam().left);
  Time right = parsed(GetParam().right);
  int order = GetParam().order;
  EXPECT_EQ(left == right, order == 0);
  EXPECT_EQ(left != right, order != 0);
  EXPECT_EQ(left < right, order < 0);
  EXPECT_EQ(left > right, order > 0);
}

// Equal rows can differ in their fields: "12:00 AM" holds hour 12 and "00:00" holds 0, yet both
// are hour 0 of the day.
INSTANTIATE_TEST_SUITE_P(Cases, TimeCompareTest,
                         ::testing::Values(CompareCase{"12:00 AM", "00:00", 0}, CompareCase{"12:30 PM", "12:30", 0},
                                           CompareCase{"12:00 AM", "01:00 AM", -1}, CompareCase{"10:30", "10:30 AM", 0},
                                           CompareCase{"10:30 pm", "22:30", 0}, CompareCase{"1030", "00:00:00", 0},
                                           CompareCase{"11:59 PM", "12:00 AM", 1},
                                           CompareCase{"10:30:15", "10:30:14", 1},
                                           CompareCase{"10:31", "10:30:59", 1},
                                           CompareCase{"09:59:59", "10:00", -1},
                                           CompareCase{"10:30:15 PM", "22:30:15", 0}));

}  // namespace
}  // namespace omcore
