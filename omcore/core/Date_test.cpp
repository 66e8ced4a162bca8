/*
 * Tests Date from its raw millisecond value through formatting, parsing, calendar components,
 * comparisons, differences, derived dates and cached day lists. Most tests use a fixture that
 * fixes zone, locale and the present, then change one of these midway to show that results follow
 * the current settings rather than those in force when the Date was made. Expected values are
 * mostly built with local(), from wall-clock fields, or with utc() where the zone conversion
 * itself is checked. The value tests run without the fixture and so without a fixed clock.
 */
#include "omcore/core/Date.h"

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omcore/core/Calendar.h"
#include "omcore/platform/Error.h"
#include "testing/FixedDateSettings.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;
using namespace std::chrono_literals;

// Thursday 5 March 2026, 14:10:15 in Kolkata (UTC+05:30, no daylight saving), US English.
class DateTest : public ::testing::Test {
 protected:
  // 08:40:15 UTC plus 5:30 is 14:10:15 in Kolkata. The odd minutes and seconds show whether a
  // derived date keeps or drops its time of day.
  FixedDateSettings settings{"Asia/Kolkata", "en_US", FixedDateSettings::utc(2026, 3, 5, 8, 40, 15)};

  // Reads the fields in the zone in force at the call, so a test that changes the zone must do so
  // before it builds its local dates.
  static Date local(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return FixedDateSettings::local(y, m, d, h, mi, s);
  }
  static Date now() { return Date::now(); }
};

// -------------------------------------------------------------------------------------------------
// The value.

TEST(DateValueTest, MillisecondsAndTimePoints) {
  Date date = Date::fromMillisecondsSince1970(1'772'700'015'123);
  EXPECT_EQ(date.millisecondsSince1970(), 1'772'700'015'123);
  EXPECT_DOUBLE_EQ(date.timeIntervalSince1970(), 1'772'700'015.123);
  std::chrono::system_clock::time_point point = date;
  EXPECT_EQ(Date(point), date);
  // 999 microseconds is the largest remainder below a millisecond, so rounding to the nearest
  // would give the next value and fail.
  EXPECT_EQ(Date(point + 999us), date);  // finer parts are cut
  EXPECT_EQ(Date::fromTimeIntervalSince1970(1.5), Date::fromMillisecondsSince1970(1500));
  // 0.123 has no exact binary form, yet the sum must land on the whole millisecond.
  EXPECT_EQ(date.addingTimeInterval(-0.123), Date::fromMillisecondsSince1970(1'772'700'015'000));
  EXPECT_EQ((date + 1s) - date, 1000ms);
  EXPECT_LT(date, date + 1ms);
  EXPECT_EQ(Date(), Date::fromMillisecondsSince1970(0));
}

TEST(DateValueTest, PrintsAsISO8601InUTC) {
  // Milliseconds are padded to three digits: 7 prints as 007.
  EXPECT_EQ(iso8601String(FixedDateSettings::utc(2026, 3, 5, 8, 40, 15) + 7ms), "2026-03-05T08:40:15.007Z");
  EXPECT_EQ(iso8601String(Date()), "1970-01-01T00:00:00.000Z");
  // One millisecond before the epoch belongs to the previous second, as 59.999. Division that cuts
  // toward zero would leave a negative remainder here.
  EXPECT_EQ(iso8601String(Date::fromMillisecondsSince1970(-1)), "1969-12-31T23:59:59.999Z");
  std::ostringstream stream;
  stream << FixedDateSettings::utc(2000, 2, 29);
  EXPECT_EQ(stream.str(), "2000-02-29T00:00:00.000Z");
}

TEST(DateValueTest, NowFollowsTheSetClock) {
  Date fixed = Date::fromMillisecondsSince1970(42);
  Date::setClock([fixed] { return fixed; });
  EXPECT_EQ(Date::now(), fixed);
  // A null clock brings back the real time. The clock is static, so a fixed one left in place
  // would carry over to later tests in the same process.
  Date::setClock(nullptr);
  EXPECT_GT(Date::now(), Date::fromMillisecondsSince1970(1'700'000'000'000));
}

// -------------------------------------------------------------------------------------------------
// Formatting.

TEST_F(DateTest, ToStringUsesLocalTimeAndTheLocale) {
  Date date = now();
  // The same Date is printed three times under changing settings. New York is at UTC-5 on this
  // day, before its clocks change on 8 March, which gives 03:40:15.
  EXPECT_EQ(date.toString("yyyy-MM-dd HH:mm:ss"), "2026-03-05 14:10:15");
  settings.setTimeZone("America/New_York");
  EXPECT_EQ(date.toString("yyyy-MM-dd HH:mm:ss"), "2026-03-05 03:40:15");
  settings.setLocale("de_DE");
  EXPECT_EQ(date.toString("EEEE, d. MMMM"), "Donnerstag, 5. März");
}

TEST_F(DateTest, DateStyles) {
  // dateOnly prints just the day of the month, padded to two digits.
  EXPECT_EQ(local(2026, 3, 5, 14, 10).toString(Date::DateStyle::dateOnly), "05");
  EXPECT_EQ(local(2026, 3, 25).toString(Date::DateStyle::dateOnly), "25");
  Date date = now();
  EXPECT_EQ(date.toString(Date::DateStyle::veryShort), "Mar 5, 2026");
  auto medium = Date::cachedFormatter(DateFormatter::Style::medium, DateFormatter::Style::medium, TimeZone::current(),
                                      Locale::current());
  // The medium style covers both date and time and must match the shared medium/medium formatter
  // exactly.
  EXPECT_EQ(date.toString(Date::DateStyle::medium), medium->string(date));
  // Only parts of the text are compared, because the words and spaces that join date, time and
  // marker come from ICU's locale data.
  EXPECT_THAT(date.toString(Date::DateStyle::medium), ::testing::StartsWith("Mar 5, 2026"));
  EXPECT_THAT(date.toString(Date::DateStyle::medium), ::testing::HasSubstr("2:10:15"));
  EXPECT_THAT(date.toString(Date::DateStyle::short_), ::testing::StartsWith("3/5/26"));
  EXPECT_THAT(date.toString(Date::DateStyle::full), ::testing::StartsWith("Thursday, March 5, 2026"));
}

TEST_F(DateTest, TimeStyles) {
  Date date = now();
  EXPECT_EQ(date.time(Date::TimeStyle::hourOnly), "2 PM");
  EXPECT_EQ(date.time(Date::TimeStyle::hourAndMinute), "02:10 PM");
  EXPECT_EQ(local(2026, 3, 5, 9, 5).time(Date::TimeStyle::hourAndMinute), "09:05 AM");
  EXPECT_THAT(date.time(Date::TimeStyle::short_), ::testing::StartsWith("2:10"));
  EXPECT_THAT(date.time(Date::TimeStyle::medium), ::testing::StartsWith("2:10:15"));
  EXPECT_THAT(date.time(Date::TimeStyle::full), ::testing::HasSubstr("India Standard Time"));
  // The full time style names the zone but must not bring in the date.
  EXPECT_THAT(date.time(Date::TimeStyle::full), ::testing::Not(::testing::HasSubstr("2026")));
}

TEST_F(DateTest, MonthAndDayNames) {
  Date date = now();
  EXPECT_EQ(date.monthName(Date::MonthNameStyle::full), "March");
  EXPECT_EQ(date.monthName(Date::MonthNameStyle::short_), "Mar");
  EXPECT_EQ(date.dayName(Date::DayNameStyle::full), "Thursday");
  EXPECT_EQ(date.dayName(Date::DayNameStyle::medium), "Thu");
  // The short day name is a single letter, so Tuesday and Thursday look the same in English.
  EXPECT_EQ(date.dayName(Date::DayNameStyle::short_), "T");
  settings.setLocale("de_DE");
  EXPECT_EQ(date.monthName(Date::MonthNameStyle::full), "März");
  EXPECT_EQ(date.dayName(Date::DayNameStyle::full), "Donnerstag");
}

TEST_F(DateTest, OrdinalDayNames) {
  // 11, 12 and 13 take "th" although they end in 1, 2 and 3; 21, 22 and 23 go back to "st", "nd"
  // and "rd".
  const std::vector<std::pair<int, std::string>> cases{{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                       {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                       {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
  for (const auto& [day, text] : cases) {
    EXPECT_EQ(local(2026, 1, day, 12).dayName(Date::DayNameStyle::ordinal), text) << day;
  }
  Date twentySecond = local(2026, 1, 22, 12);
  settings.setLocale("de_DE");
  // The ordinal follows the locale: German writes a full stop after the number instead of an
  // English ending.
  EXPECT_EQ(twentySecond.dayName(Date::DayNameStyle::ordinal), "22.");
}

TEST_F(DateTest, GmtTimeIgnoresLocalTimeAndLocale) {
  Date date = FixedDateSettings::utc(2026, 3, 5, 8, 40, 15);
  EXPECT_EQ(date.gmtTime(), "05-03-2026 Thursday 08:40:15 AM");
  settings.setTimeZone("America/New_York");
  settings.setLocale("fr_FR");
  EXPECT_EQ(date.gmtTime(), "05-03-2026 Thursday 08:40:15 AM");
  // The hour is on the twelve-hour clock, so 23:05 prints as 11:05:00 PM.
  EXPECT_EQ(FixedDateSettings::utc(2026, 12, 31, 23, 5, 0).gmtTime(), "31-12-2026 Thursday 11:05:00 PM");
}

TEST_F(DateTest, CachedFormattersAreSharedPerPatternZoneAndLocale) {
  auto zone = TimeZone::current();
  auto locale = Locale::current();
  auto first = Date::cachedFormatter("yyyy", zone, locale);
  // Comparing shared pointers checks identity: the same key must give the very same formatter, not
  // an equal one.
  EXPECT_EQ(first, Date::cachedFormatter("yyyy", zone, locale));
  EXPECT_NE(first, Date::cachedFormatter("yyyy", TimeZone::gmt(), locale));
  EXPECT_NE(first, Date::cachedFormatter("yyyy", zone, Locale("de_DE")));
  // The key is the pattern's text, so "yyy" and "yyyy" get separate formatters.
  EXPECT_NE(first, Date::cachedFormatter("yyy", zone, locale));
  // Cached formatters are lenient, unlike a newly made DateFormatter, which is strict.
  EXPECT_TRUE(first->isLenient());
  auto styled = Date::cachedFormatter(DateFormatter::Style::short_, DateFormatter::Style::none, zone, locale);
  EXPECT_EQ(styled, Date::cachedFormatter(DateFormatter::Style::short_, DateFormatter::Style::none, zone, locale));
  // The key keeps date style and time style apart: short date without time is not the same as
  // short time without date.
  EXPECT_NE(styled, Date::cachedFormatter(DateFormatter::Style::none, DateFormatter::Style::short_, zone, locale));
  EXPECT_TRUE(styled->isLenient());
  EXPECT_EQ(styled->string(now()), "3/5/26");
}

// -------------------------------------------------------------------------------------------------
// Parsing.

TEST_F(DateTest, FromReadsInLocalTime) {
  // 14:10 in Kolkata less 5:30 is 08:40 UTC.
  EXPECT_EQ(Date::from("05-03-2026 14:10", "dd-MM-yyyy HH:mm"), FixedDateSettings::utc(2026, 3, 5, 8, 40));
  EXPECT_EQ(Date::from("2026-03-05", "yyyy-MM-dd"), local(2026, 3, 5));
  settings.setTimeZone("UTC");
  // The same text gives another instant once the zone changes, so the earlier call's zone must not
  // be reused.
  EXPECT_EQ(Date::from("05-03-2026 14:10", "dd-MM-yyyy HH:mm"), FixedDateSettings::utc(2026, 3, 5, 14, 10));
}

TEST_F(DateTest, FromAlwaysReadsEnglish) {
  settings.setLocale("de_DE");
  // Month names are read in English even under a German locale, and the German spelling is refused
  // below.
  EXPECT_EQ(Date::from("05-Mar-2026", "dd-MMM-yyyy"), local(2026, 3, 5));
  EXPECT_TRUE(testing::throwsErrorOf<Date::DateParsingError>([] { (void)Date::from("05-Mär-2026", "dd-MMM-yyyy"); }));
  // A time without a date falls on 1 January 1970 in local time, at 22:30.
  EXPECT_EQ(Date::from("10:30 PM", "hh:mm a"), local(1970, 1, 1, 22, 30));
}

TEST_F(DateTest, FromIsStrict) {
  // Each pair breaks one rule: field order, a day or month out of range, 29 February outside a
  // leap year, text left over, empty text, another separator, hour 25, an unknown marker, or text
  // that differs from a quoted literal.
  const std::vector<std::pair<std::string, std::string>> failures{
      {"2026-03-05", "dd-MM-yyyy"},       {"32-01-2026", "dd-MM-yyyy"},  {"05-13-2026", "dd-MM-yyyy"},
      {"29-02-2026", "dd-MM-yyyy"},       {"05-03-2026 extra", "dd-MM-yyyy"}, {"", "dd-MM-yyyy"},
      {"05/03/2026", "dd-MM-yyyy"},       {"25:00", "HH:mm"},            {"10:30 XM", "hh:mm a"},
      {"anything", "'literal'"},
  };
  for (const auto& [text, format] : failures) {
    EXPECT_TRUE(testing::throwsErrorOf<Date::DateParsingError>([&] { (void)Date::from(text, format); }))
        << text << " / " << format;
  }
  try {
    Date::from("nope", "dd-MM-yyyy");
    FAIL() << "no error";
  } catch (...) {
    // The thrown error is turned into an Error value, which must equal the enum case and describe
    // itself by type and case name.
    Error error = exported::errorFromCurrentException();
    EXPECT_EQ(error, Date::DateParsingError::invalidDateFormat);
    EXPECT_EQ(error.description(), "Date.DateParsingError.invalidDateFormat");
  }
}

TEST_F(DateTest, TwoDigitYearsFallIntoTheHundredYearsFromSeventyNineYearsAgo) {
  // In 2026 the window is 1947 to 2046.
  EXPECT_EQ(Date::from("31-12-46", "dd-MM-yy"), local(2046, 12, 31));
  // 2026 less 79 is 1947, so 47 is the first year of the window and 46, at its far end, is 2046.
  EXPECT_EQ(Date::from("01-01-47", "dd-MM-yy"), local(1947, 1, 1));
  EXPECT_EQ(Date::from("01-01-00", "dd-MM-yy"), local(2000, 1, 1));
  EXPECT_EQ(Date::from("01-01-99", "dd-MM-yy"), local(1999, 1, 1));
  // Four letters read the year as written.
  EXPECT_EQ(Date::from("01-01-46", "dd-MM-yyyy").toString("yyyy"), "0046");
}

TEST_F(DateTest, TwoDigitYearWindowMovesWithThePresent) {
  // 2200 less 79 is 2121, so the window is 2121 to 2220. The years 20 and 21 sit at its two ends,
  // a century less a year apart.
  settings.setNow(FixedDateSettings::utc(2200, 6, 1));
  EXPECT_EQ(Date::from("46", "yy").yearInt(), 2146);
  EXPECT_EQ(Date::from("20", "yy").yearInt(), 2220);
  EXPECT_EQ(Date::from("21", "yy").yearInt(), 2121);
  // Upper-case letters (the week-based year) do not set the window: ICU's own default, which
  // follows the machine's clock, decides, and it is nowhere near 2200.
  EXPECT_LT(Date::from("46", "YY").yearInt(), 2100);
}

TEST_F(DateTest, MinDateCountsTheYearLettersInEitherCase) {
  // Two year letters give the window's first day at local midnight. Four letters, or a pattern
  // without a year, give nothing.
  EXPECT_EQ(Date::minDate("dd-MM-yy"), local(1947, 1, 1));
  EXPECT_EQ(Date::minDate("dd-MM-YY"), local(1947, 1, 1));
  EXPECT_EQ(Date::minDate("dd-MM-yyyy"), std::nullopt);
  EXPECT_EQ(Date::minDate("HH:mm"), std::nullopt);
}

// -------------------------------------------------------------------------------------------------
// Components.

TEST_F(DateTest, Components) {
  Date date = now();
  EXPECT_EQ(date.dateInt(), 5);
  EXPECT_EQ(date.monthInt(), 3);
  EXPECT_EQ(date.yearInt(), 2026);
  EXPECT_EQ(date.hour(), 14);
  EXPECT_EQ(date.minute(), 10);
  // Weekdays count from Sunday as 1, so Thursday is 5.
  EXPECT_EQ(date.weekDay(), 5);
  EXPECT_EQ(date.weekOfMonth(), 1);
  // US week 1 of 2026 begins on Sunday 28 December. 1 March is 63 days later, so it opens week 10.
  EXPECT_EQ(date.weekOfYear(), 10);
  EXPECT_EQ(local(2026, 3, 8).weekOfMonth(), 2);  // a Sunday starts the US week
  settings.setLocale("en_GB");
  // British weeks start on Monday and need four days in the month to count as the first. Sunday 1
  // March alone is too few, so 2 to 8 March is week 1.
  EXPECT_EQ(local(2026, 3, 8).weekOfMonth(), 1);  // and ends the British one
}

TEST_F(DateTest, NumbersOfDaysAndWeeks) {
  EXPECT_EQ(local(2024, 2, 10).numberOfDaysInMonth(), 29);
  EXPECT_EQ(local(2026, 2, 10).numberOfDaysInMonth(), 28);
  EXPECT_EQ(local(2026, 3, 10).numberOfDaysInMonth(), 31);
  EXPECT_EQ(local(2024, 7, 1).numberOfDaysInYear(), 366);
  EXPECT_EQ(local(2026, 7, 1).numberOfDaysInYear(), 365);
  EXPECT_EQ(local(2026, 2, 10).numberOfWeeksInMonth(), 4);  // 1 Feb is a Sunday, 28 days
  // March 2026 starts on a Sunday, so its 31 days fill four US weeks and three days of a fifth.
  EXPECT_EQ(local(2026, 3, 10).numberOfWeeksInMonth(), 5);
  EXPECT_EQ(local(2026, 5, 10).numberOfWeeksInMonth(), 6);  // Friday 1 to Sunday 31
  EXPECT_EQ(local(2026, 3, 10).numberOfWeeksInYear(), 52);
  // The second preference value sets the first weekday, here Monday, in place of the locale's.
  settings.setPreferences({std::nullopt, 2, std::nullopt});
  EXPECT_EQ(local(2026, 3, 10).numberOfWeeksInMonth(), 6);  // Monday weeks: Sunday 1 is alone
}

// -------------------------------------------------------------------------------------------------
// Predicates.

TEST_F(DateTest, TodayYesterdayTomorrow) {
  EXPECT_TRUE(now().isToday());
  // A day runs from its midnight up to, but not including, the next one; the checks below sit on
  // both edges.
  EXPECT_TRUE(local(2026, 3, 5).isToday());
  EXPECT_TRUE(local(2026, 3, 5, 23, 59, 59).isInToday());
  EXPECT_FALSE(local(2026, 3, 6).isToday());
  EXPECT_TRUE(local(2026, 3, 4).isYesterday());
  EXPECT_TRUE(local(2026, 3, 4, 23, 59, 59).isYesterday());
  EXPECT_FALSE(local(2026, 3, 3, 23, 59, 59).isYesterday());
  EXPECT_TRUE(local(2026, 3, 6, 0, 0).isTomorrow());
  EXPECT_FALSE(local(2026, 3, 7, 0, 0).isTomorrow());
  // The same instant is another day in another zone: 01:30 on the 6th in Kolkata is still the
  // 5th in New York.
  Date lateUTC = FixedDateSettings::utc(2026, 3, 5, 20, 0);
  EXPECT_TRUE(lateUTC.isTomorrow());
  settings.setTimeZone("America/New_York");
  // The present has moved too: 08:40 UTC is 03:40 on the 5th in New York, and 20:00 UTC is 15:00
  // that same day.
  EXPECT_TRUE(lateUTC.isToday());
}

TEST_F(DateTest, WeekendFollowsTheRegion) {
  Date friday = local(2026, 3, 6, 12);
  Date saturday = local(2026, 3, 7, 12);
  Date sunday = local(2026, 3, 8, 12);
  EXPECT_FALSE(friday.isWeekend());
  EXPECT_TRUE(saturday.isWeekend());
  EXPECT_TRUE(sunday.isWeekend());
  // The language stays English and only the region changes, so the weekend of Friday and Saturday
  // must come from the region.
  settings.setLocale("en_IL");
  EXPECT_TRUE(friday.isWeekend());
  EXPECT_TRUE(saturday.isWeekend());
  EXPECT_FALSE(sunday.isWeekend());
}

TEST_F(DateTest, FutureAndPast) {
  // Both comparisons are strict, so the present itself is neither future nor past. This can be
  // tested because the fixed clock gives the same instant at each call.
  EXPECT_FALSE(now().isInTheFuture());
  EXPECT_FALSE(now().isInThePast());
  EXPECT_TRUE((now() + 1ms).isInTheFuture());
  EXPECT_FALSE((now() + 1ms).isInThePast());
  EXPECT_TRUE((now() - 1ms).isInThePast());
  EXPECT_FALSE((now() - 1ms).isInTheFuture());
}

TEST_F(DateTest, SameDayWeekMonthYear) {
  EXPECT_TRUE(local(2026, 3, 5).isInSameDay(local(2026, 3, 5, 23, 59, 59)));
  EXPECT_FALSE(local(2026, 3, 5, 23, 59, 59).isInSameDay(local(2026, 3, 6)));
  EXPECT_TRUE(local(2026, 3, 1).isInSameWeek(local(2026, 3, 7, 23)));  // Sunday to Saturday
  EXPECT_FALSE(local(2026, 3, 7).isInSameWeek(local(2026, 3, 8)));
  // Both dates lie in the US week from 28 December to 3 January, so the week test cannot simply
  // compare the years.
  EXPECT_TRUE(local(2025, 12, 31).isInSameWeek(local(2026, 1, 3)));  // a week across the new year
  EXPECT_TRUE(local(2026, 3, 1).isInSameMonth(local(2026, 3, 31, 23)));
  EXPECT_FALSE(local(2026, 3, 31).isInSameMonth(local(2026, 4, 1)));
  // The same month number in another year is not the same month.
  EXPECT_FALSE(local(2025, 3, 5).isInSameMonth(local(2026, 3, 5)));
  EXPECT_TRUE(local(2026, 1, 1).isInSameYear(local(2026, 12, 31, 23)));
  EXPECT_FALSE(local(2025, 12, 31, 23).isInSameYear(local(2026, 1, 1)));
  settings.setLocale("en_GB");
  EXPECT_TRUE(local(2026, 3, 2).isInSameWeek(local(2026, 3, 8)));  // Monday to Sunday
  // Sunday 1 March closes one British week and Monday 2 March opens the next, although both share
  // a US week.
  EXPECT_FALSE(local(2026, 3, 1).isInSameWeek(local(2026, 3, 2)));
}

// -------------------------------------------------------------------------------------------------
// Differences.

TEST_F(DateTest, DaysAndHoursBetween) {
  Date date = now();
  Date earlier = date - 36h;
  // The sign is positive when the argument is the later date. 36 hours is one whole day, and the
  // rest is cut toward zero, so the result is -1 and not -2.
  EXPECT_EQ(date.days(earlier), -1);
  EXPECT_EQ(earlier.days(date), 1);
  // Unlike days(), hours() gives the size of the gap in both directions, and so does minutes()
  // below.
  EXPECT_EQ(date.hours(earlier), 36);
  EXPECT_EQ(earlier.hours(date), 36);
  EXPECT_EQ(date.days(date + 24h), 1);
  EXPECT_EQ(date.days(date + 23h + 59min), 0);
  // The gap is 90 minutes and 59 seconds; the unfinished minute does not count.
  EXPECT_EQ(date.minutes(date - 90min - 59s), 90);
  EXPECT_EQ((date - 90min).minutes(date), 90);
}

TEST_F(DateTest, WeeksMonthsYearsBetween) {
  Date date = local(2026, 1, 15, 10);
  EXPECT_EQ(date.weeks(date + 13 * 24h), 1);
  EXPECT_EQ(date.weeks(date + 14 * 24h), 2);
  EXPECT_EQ(date.weeks(date - 14 * 24h), -2);
  // One hour short of two full months counts as one; the next line reaches the same time of day
  // and counts two.
  EXPECT_EQ(date.months(local(2026, 3, 15, 9)), 1);
  EXPECT_EQ(date.months(local(2026, 3, 15, 10)), 2);
  EXPECT_EQ(date.months(local(2025, 11, 15, 10)), -2);
  EXPECT_EQ(local(2020, 6, 1).years(local(2026, 5, 31)), 5);
  EXPECT_EQ(local(2020, 6, 1).years(local(2026, 6, 1)), 6);
  // Backwards from 1 June 2026 to 2 June 2020 is one day short of six years, so the result is -5.
  EXPECT_EQ(local(2026, 6, 1).years(local(2020, 6, 2)), -5);
}

TEST_F(DateTest, DifferencesAcrossADaylightSavingChange) {
  settings.setTimeZone("America/New_York");
  Date before = local(2026, 3, 8);  // clocks go forward at 02:00 that day
  Date after = local(2026, 3, 9);
  // Days are counted on the calendar: midnight to midnight is one day although only 23 hours pass.
  // Dividing the hours by 24 would give 0.
  EXPECT_EQ(before.days(after), 1);
  EXPECT_EQ(before.hours(after), 23);
}

TEST_F(DateTest, DayCount) {
  // Counts whole days from the date to the present, which is 14:10:15. From 15:00 on the 2nd, the
  // third day is not yet complete; from 14:00 it is, by ten minutes.
  EXPECT_EQ(local(2026, 3, 2, 15, 0).dayCount(), 2);
  EXPECT_EQ(local(2026, 3, 2, 14, 0).dayCount(), 3);
  EXPECT_EQ(now().dayCount(), 0);
  // A future date counts negative: from now to midnight on the 9th is three days and almost ten
  // hours, cut to -3.
  EXPECT_EQ(local(2026, 3, 9).dayCount(), -3);
}

// -------------------------------------------------------------------------------------------------
// Derived dates.

TEST_F(DateTest, StartAndEndOfDate) {
  Date midnight = local(2026, 3, 5);
  EXPECT_EQ(midnight.startOfDate(), midnight);
  for (Date date : {midnight, local(2026, 3, 5, 12), local(2026, 3, 5, 23, 59, 59) + 999ms}) {
    EXPECT_EQ(date.startOfDate(), midnight);
    // The end is 23:59:00, the start of the day's last minute, so the third sample, at
    // 23:59:59.999, lies after it.
    EXPECT_EQ(date.endOfDate(), local(2026, 3, 5, 23, 59, 0));
  }
}

TEST_F(DateTest, NextHourAndHalfHour) {
  Date date = now();
  // Adds a full hour and does not round to the next one: 14:10:15 becomes 15:10:15.
  EXPECT_EQ(date.nextHour(), date + 1h);
  EXPECT_EQ(date.next30Minutes(), date + 30min);
}

TEST_F(DateTest, NextAndPreviousDateAreMidnights) {
  EXPECT_EQ(now().nextDate(), local(2026, 3, 6));
  EXPECT_EQ(now().previousDate(), local(2026, 3, 4));
  // The time of day is dropped and the month rolls over: 2026 is no leap year, so 1 March follows
  // 28 February.
  EXPECT_EQ(local(2026, 2, 28, 23).nextDate(), local(2026, 3, 1));
  EXPECT_EQ(local(2026, 3, 1, 1).previousDate(), local(2026, 2, 28));
  EXPECT_EQ(local(2026, 12, 31, 12).nextDate(), local(2027, 1, 1));
}

TEST_F(DateTest, StartOfWeekWithEveryFirstWeekday) {
  // Every day from December 2025 to January 2027, for each first weekday but 1: the start is a
  // midnight on that weekday, at most six days before the date; the end six days after it.
  Calendar calendar = Calendar::current();
  // First weekday 1 is left out because it stands for the region's own choice, which has a test of
  // its own below.
  for (int first = 2; first <= 7; ++first) {
    // Steps by calendar day, which keeps the time at 14:10, so each start must also have its time
    // cut to midnight.
    for (Date day = local(2025, 12, 1, 14, 10); day < local(2027, 2, 1); day = *calendar.dateByAdding(Calendar::Component::day, 1, day)) {
      Date start = day.startOfWeek(first);
      ASSERT_EQ(start.weekDay(), first) << day.toString("yyyy-MM-dd") << " first " << first;
      ASSERT_EQ(start, start.startOfDate());
      // Together with the next check this pins the start to a single week: not after the date, and
      // less than seven days before it.
      ASSERT_LE(start, day);
      ASSERT_GT(*calendar.dateByAdding(Calendar::Component::day, 7, start), day);
      Date end = day.endOfWeek(first);
      ASSERT_EQ(end, *calendar.dateByAdding(Calendar::Component::day, 6, start));
      ASSERT_EQ(end.weekDay(), first == 1 ? 7 : first - 1);
    }
  }
}

TEST_F(DateTest, StartOfWeekAcrossTheNewYear) {
  // 1 January 2027 is a Friday, so its Monday is 28 December of the year before.
  EXPECT_EQ(local(2027, 1, 1, 9).startOfWeek(2), local(2026, 12, 28));
  EXPECT_EQ(local(2026, 1, 1, 9).startOfWeek(2), local(2025, 12, 29));
  EXPECT_EQ(local(2026, 1, 1, 9).endOfWeek(2), local(2026, 1, 4));
  // 2 January 2027 is a Saturday, the chosen first weekday 7, so the week starts on the date
  // itself.
  EXPECT_EQ(local(2027, 1, 2, 9).startOfWeek(7), local(2027, 1, 2));
}

TEST_F(DateTest, FirstWeekdayOneMeansTheRegionsOwn) {
  Date thursday = now();
  EXPECT_EQ(thursday.startOfWeek(1), local(2026, 3, 1));  // Sunday in the US
  EXPECT_EQ(thursday.endOfWeek(1), local(2026, 3, 7));
  settings.setLocale("en_GB");
  EXPECT_EQ(thursday.startOfWeek(1), local(2026, 3, 2));  // Monday in Britain
  EXPECT_EQ(thursday.endOfWeek(1), local(2026, 3, 8));
  settings.setPreferences({std::nullopt, 4, std::nullopt});
  EXPECT_EQ(thursday.startOfWeek(1), local(2026, 3, 4));  // the user's own choice, Wednesday
  // An explicit first weekday other than 1 wins over the user's preference, so Monday stays
  // Monday.
  EXPECT_EQ(thursday.startOfWeek(2), local(2026, 3, 2));
}

TEST_F(DateTest, FirstAndLastDateOfMonthWhateverTheFirstWeekday) {
  // The argument runs through all seven weekdays to show that it does not move the month's bounds.
  for (int first = 1; first <= 7; ++first) {
    EXPECT_EQ(now().firstDateOfMonth(first), local(2026, 3, 1)) << first;
    EXPECT_EQ(now().lastDateOfMonth(first), local(2026, 3, 31)) << first;
  }
  // Even late on the last day the result is that day's midnight, not the next month's.
  EXPECT_EQ(local(2024, 2, 29, 23).lastDateOfMonth(1), local(2024, 2, 29));
  EXPECT_EQ(local(2026, 2, 1).lastDateOfMonth(3), local(2026, 2, 28));
  EXPECT_EQ(local(2026, 12, 15).lastDateOfMonth(1), local(2026, 12, 31));
  EXPECT_EQ(local(2026, 12, 15).firstDateOfMonth(5), local(2026, 12, 1));
}

TEST_F(DateTest, NextAndPreviousWeekAndMonthStarts) {
  // The current US week began on Sunday 1 March, so the next starts seven days after that, and the
  // previous seven days before.
  EXPECT_EQ(now().nextWeekStartDate(), local(2026, 3, 8));
  EXPECT_EQ(now().previousWeekStartDate(), local(2026, 2, 22));
  EXPECT_EQ(now().nextMonthStartDate(), local(2026, 4, 1));
  EXPECT_EQ(now().previousMonthStartDate(), local(2026, 2, 1));
  // February has no 31st, yet the next month's start must be 1 February, neither skipped nor moved
  // into March.
  EXPECT_EQ(local(2026, 1, 31, 23).nextMonthStartDate(), local(2026, 2, 1));
  EXPECT_EQ(local(2026, 12, 15).nextMonthStartDate(), local(2027, 1, 1));
  EXPECT_EQ(local(2026, 1, 15).previousMonthStartDate(), local(2025, 12, 1));
}

TEST_F(DateTest, DateByAddingDatesKeepsTheTimeOfDay) {
  // The second argument is the number of days. The first differs from call to call without
  // affecting the expected results.
  EXPECT_EQ(now().dateByAddingDates(2, 3), local(2026, 3, 8, 14, 10, 15));
  EXPECT_EQ(now().dateByAddingDates(1, -5), local(2026, 2, 28, 14, 10, 15));
  EXPECT_EQ(now().dateByAddingDates(7, 0), now());
}

// -------------------------------------------------------------------------------------------------
// Day lists.

TEST_F(DateTest, DatesBetweenListsEveryMidnight) {
  // Both end days are listed whatever their hours, so 5 to 8 March gives four midnights. The call
  // returns a reference to a kept list, which must remain valid while later calls add others,
  // since `dates` is read again below.
  const auto& dates = Date::datesBetween(local(2026, 3, 5, 14, 10), local(2026, 3, 8, 1));
  ASSERT_EQ(dates.size(), 4u);
  EXPECT_EQ(dates.front(), local(2026, 3, 5));
  EXPECT_EQ(dates.back(), local(2026, 3, 8));
  const auto& swapped = Date::datesBetween(local(2026, 3, 8, 1), local(2026, 3, 5, 14, 10));
  // The order of the two dates does not matter for the contents: the list ascends either way.
  EXPECT_EQ(swapped, dates);
  EXPECT_NE(&swapped, &dates);  // another key
  const auto& oneDay = Date::datesBetween(local(2026, 3, 5, 9), local(2026, 3, 5, 18));
  ASSERT_EQ(oneDay.size(), 1u);
  EXPECT_EQ(oneDay.front(), local(2026, 3, 5));
}

TEST_F(DateTest, DatesBetweenCachesByTheTwoDays) {
  const auto& first = Date::datesBetween(local(2026, 4, 1, 8), local(2026, 4, 3, 8));
  const auto& again = Date::datesBetween(local(2026, 4, 1, 8), local(2026, 4, 3, 8));
  const auto& otherHours = Date::datesBetween(local(2026, 4, 1, 23), local(2026, 4, 3, 0, 30));
  // Equal addresses show that the list was reused. The hours are not part of the key, so 23:00 and
  // 00:30 on the same two days find the same entry.
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(&first, &otherHours);
  EXPECT_EQ(first.size(), 3u);
}

TEST_F(DateTest, DatesBetweenAcrossADaylightSavingChange) {
  settings.setTimeZone("America/New_York");
  const auto& dates = Date::datesBetween(local(2026, 3, 1, 12), local(2026, 3, 31, 12));
  // The clocks change on 8 March. Stepping by 24 hours would land at 01:00 from the 9th on, so the
  // list must advance by calendar days.
  ASSERT_EQ(dates.size(), 31u);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    EXPECT_EQ(dates[i], local(2026, 3, static_cast<int>(i) + 1)) << i;
  }
}

TEST_F(DateTest, WeekAndMonthDates) {
  const auto& week = now().weekDates();
  ASSERT_EQ(week.size(), 7u);
  // Index 0 is Sunday 1 March, the start of the US week that holds the 5th.
  for (std::size_t i = 0; i < week.size(); ++i) EXPECT_EQ(week[i], local(2026, 3, 1 + static_cast<int>(i)));
  const auto& month = local(2024, 2, 10).monthDates();
  ASSERT_EQ(month.size(), 29u);
  EXPECT_EQ(month.front(), local(2024, 2, 1));
  EXPECT_EQ(month.back(), local(2024, 2, 29));
  settings.setLocale("en_GB");
  // After the locale change the same instant must give the Monday week, so the US list made above
  // must not be returned again.
  const auto& britishWeek = now().weekDates();
  ASSERT_EQ(britishWeek.size(), 7u);
  EXPECT_EQ(britishWeek.front(), local(2026, 3, 2));
  EXPECT_EQ(britishWeek.back(), local(2026, 3, 8));
}

}  // namespace
}  // namespace omcore
