/*
 * Tests DateFormatter under a fixed zone, locale and clock: which settings a new one takes, how
 * pattern and styles replace each other, how strict and lenient reading differ, and how marker
 * texts and the two-digit window apply. Expected instants are given in UTC, so each result also
 * checks the zone conversion. The last test shares one formatter between threads.
 */
#include "omcore/core/DateFormatter.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;

class DateFormatterTest : public ::testing::Test {
 protected:
  // Set up before each test body, so formatters made in a test pick up Berlin and US English as
  // current. The instant is 13:00 in Berlin, which is at UTC+1 in early March.
  FixedDateSettings settings{"Europe/Berlin", "en_US", FixedDateSettings::utc(2026, 3, 5, 12, 0)};
};

TEST_F(DateFormatterTest, NewFormatterTakesTheCurrentSettingsAndIsStrict) {
  DateFormatter formatter;
  EXPECT_EQ(formatter.locale(), Locale("en_US"));
  EXPECT_EQ(formatter.timeZone().identifier(), "Europe/Berlin");
  EXPECT_FALSE(formatter.isLenient());
  EXPECT_EQ(formatter.twoDigitStartDate(), std::nullopt);
  formatter.setDateFormat("yyyy-MM-dd HH:mm");
  EXPECT_EQ(formatter.string(FixedDateSettings::utc(2026, 3, 5, 12, 0)), "2026-03-05 13:00");
}

TEST_F(DateFormatterTest, TheLastOfPatternAndStylesDecides) {
  DateFormatter formatter;
  formatter.setDateFormat("yyyy");
  // No time style was set, so the pattern is the locale's short date alone.
  formatter.setDateStyle(DateFormatter::Style::short_);
  EXPECT_EQ(formatter.dateFormat(), "M/d/yy");
  EXPECT_EQ(formatter.string(Date::now()), "3/5/26");
  formatter.setDateFormat("dd.MM.");
  EXPECT_EQ(formatter.dateFormat(), "dd.MM.");
  EXPECT_EQ(formatter.string(Date::now()), "05.03.");
  DateFormatter none;
  none.setDateStyle(DateFormatter::Style::none);
  none.setTimeStyle(DateFormatter::Style::none);
  EXPECT_EQ(none.string(Date::now()), "");
}

TEST_F(DateFormatterTest, ReadingNeedsTheWholeText) {
  DateFormatter formatter;
  formatter.setDateFormat("HH:mm");
  // The missing date is 1 January 1970 in Berlin, at UTC+1, so 10:30 there is 09:30 UTC.
  EXPECT_EQ(formatter.date("10:30"), FixedDateSettings::utc(1970, 1, 1, 9, 30));
  EXPECT_EQ(formatter.date("10:30 PM"), std::nullopt);
  EXPECT_EQ(formatter.date("10:30:15"), std::nullopt);
  EXPECT_EQ(formatter.date(""), std::nullopt);
  formatter.setLenient(true);
  // Lenient reading loosens how fields match, but " PM" is still left over after the minutes.
  EXPECT_EQ(formatter.date("10:30 PM"), std::nullopt);
}

TEST_F(DateFormatterTest, LenientReadingAcceptsWhatStrictRefuses) {
  DateFormatter formatter;
  formatter.setTimeZone(TimeZone::gmt());
  formatter.setDateFormat("MMM dd, yyyy");
  EXPECT_EQ(formatter.date("Mar 32, 2026"), std::nullopt);
  formatter.setLenient(true);
  // The surplus day rolls over: March has 31 days, so day 32 is 1 April.
  EXPECT_EQ(formatter.date("Mar 32, 2026"), FixedDateSettings::utc(2026, 4, 1));
}

TEST_F(DateFormatterTest, MarkerSymbols) {
  DateFormatter formatter;
  formatter.setTimeZone(TimeZone::gmt());
  formatter.setLocale(Locale("de_DE"));
  formatter.setDateFormat("hh:mm a");
  formatter.setAMSymbol("morning");
  formatter.setPMSymbol("evening");
  EXPECT_EQ(formatter.string(FixedDateSettings::utc(2026, 3, 5, 9, 0)), "09:00 morning");
  EXPECT_EQ(formatter.string(FixedDateSettings::utc(2026, 3, 5, 21, 0)), "09:00 evening");
  // Reading uses the replaced markers as well: "evening" adds twelve hours to 9, which gives
  // 21:00.
  EXPECT_EQ(formatter.date("09:00 evening"), FixedDateSettings::utc(1970, 1, 1, 21, 0));
}

TEST_F(DateFormatterTest, TwoDigitStartDateSetAndCleared) {
  DateFormatter formatter;
  formatter.setTimeZone(TimeZone::gmt());
  formatter.setDateFormat("yy");
  formatter.setTwoDigitStartDate(FixedDateSettings::utc(2101, 1, 1));
  // The window runs from 2101 through 2200, so 50 is 2150 and 00 can only be 2200.
  EXPECT_EQ(formatter.date("50"), FixedDateSettings::utc(2150, 1, 1));
  EXPECT_EQ(formatter.date("00"), FixedDateSettings::utc(2200, 1, 1));
  formatter.setTwoDigitStartDate(std::nullopt);
  EXPECT_EQ(formatter.twoDigitStartDate(), std::nullopt);
  // ICU's default window surrounds the machine's present, far from the 2100s.
  ASSERT_TRUE(formatter.date("50").has_value());
  EXPECT_LT(*formatter.date("50"), FixedDateSettings::utc(2100, 1, 1));
}

TEST_F(DateFormatterTest, OneFormatterServesManyThreads) {
  auto formatter = std::make_shared<DateFormatter>();
  formatter->setTimeZone(TimeZone::gmt());
  formatter->setDateFormat("yyyy-MM-dd HH:mm:ss");
  // Through the const pointer the threads can call only const members. Nothing has built the ICU
  // formatter yet, so the first calls also compete to build it.
  std::shared_ptr<const DateFormatter> shared = formatter;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Day numbers stay at 28 or below, so the date exists in every month. The values have
        // whole seconds, which the pattern keeps, so text and date convert back without loss.
        Date date = FixedDateSettings::utc(2000 + t, 1 + i % 12, 1 + i % 28, i % 24, i % 60, t);
        std::string text = shared->string(date);
        if (shared->date(text) != date) ++mismatches;
      }
    });
  }
  // The threads use `shared` and `mismatches` by reference, so they must end before the count is
  // read and the locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace omcore
