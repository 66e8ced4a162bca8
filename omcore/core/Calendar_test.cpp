/*
 * Pins calendar results to dates worked out by hand, mostly with New York time, the US locale and
 * a fixed present moment supplied by the fixture. A test takes a calendar from those settings,
 * hands it dates built from UTC or local fields, and compares the components, sums, differences or
 * ranges that come back. The last tests do without the fixture: they change the current time zone
 * or locale directly, which is shared state, and clear it again before they end.
 */
#include "omcore/core/Calendar.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/FixedDateSettings.h"

namespace omcore {
namespace {

using testing::FixedDateSettings;
using Component = Calendar::Component;

class CalendarTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so the zone, locale and present moment
  // are set afresh even after a test that changed the locale.
  FixedDateSettings settings{"America/New_York", "en_US", FixedDateSettings::utc(2026, 3, 5, 12, 0)};
};

TEST_F(CalendarTest, CurrentFollowsTheLocaleAndThePreferences) {
  Calendar us = Calendar::current();
  EXPECT_EQ(us.identifier(), "gregorian");
  EXPECT_EQ(us.firstWeekday(), 1);
  EXPECT_EQ(us.minimumDaysInFirstWeek(), 1);
  EXPECT_EQ(us.timeZone().identifier(), "America/New_York");
  EXPECT_EQ(us.locale(), Locale("en_US"));
  // Germany starts weeks on Monday (2) and wants four days in the first week. The calendar is
  // fetched again because us keeps the values it was made with.
  settings.setLocale("de_DE");
  EXPECT_EQ(Calendar::current().firstWeekday(), 2);
  EXPECT_EQ(Calendar::current().minimumDaysInFirstWeek(), 4);
  // Preferences win over the locale, so 7 and 1 replace the German 2 and 4. Buddhist years run 543
  // ahead of Gregorian ones: 2026 + 543 = 2569.
  settings.setPreferences({"buddhist", 7, 1});
  Calendar chosen = Calendar::current();
  EXPECT_EQ(chosen.identifier(), "buddhist");
  EXPECT_EQ(chosen.firstWeekday(), 7);
  EXPECT_EQ(chosen.minimumDaysInFirstWeek(), 1);
  EXPECT_EQ(chosen.component(Component::year, Date::now()), 2569);
  EXPECT_NE(chosen.description(), us.description());
}

TEST_F(CalendarTest, WithIdentifierMakesABareCalendar) {
  auto gregorian = Calendar::withIdentifier("gregorian");
  // Fatal on failure, because the lines below dereference the optional.
  ASSERT_TRUE(gregorian.has_value());
  EXPECT_EQ(gregorian->firstWeekday(), 1);
  EXPECT_EQ(gregorian->minimumDaysInFirstWeek(), 1);
  EXPECT_EQ(gregorian->locale(), std::nullopt);
  EXPECT_EQ(gregorian->timeZone().identifier(), "America/New_York");
  EXPECT_EQ(Calendar::withIdentifier("no-such-calendar"), std::nullopt);
  EXPECT_EQ(Calendar::withIdentifier(""), std::nullopt);
  auto japanese = Calendar::withIdentifier("japanese");
  ASSERT_TRUE(japanese.has_value());
  EXPECT_EQ(japanese->component(Component::year, Date::now()), 8);  // Reiwa 8
}

TEST_F(CalendarTest, SettersCopyOnWrite) {
  Calendar calendar = Calendar::current();
  Calendar copy = calendar;
  // Copies hold their state through a shared pointer to const, so a setter must swap in new state.
  // A change that leaked into the shared one would show in the checks on calendar below.
  copy.setFirstWeekday(3);
  copy.setMinimumDaysInFirstWeek(4);
  copy.setTimeZone(TimeZone::gmt());
  EXPECT_EQ(copy.firstWeekday(), 3);
  EXPECT_EQ(copy.minimumDaysInFirstWeek(), 4);
  EXPECT_EQ(copy.timeZone(), TimeZone::gmt());
  EXPECT_EQ(calendar.firstWeekday(), 1);
  EXPECT_EQ(calendar.timeZone().identifier(), "America/New_York");
  EXPECT_EQ(Calendar::current().firstWeekday(), 1);
  // Weekdays and minimum days both run from 1 to 7, so 0, 8 and 9 are ignored and the earlier 3
  // and 4 stay.
  copy.setFirstWeekday(0);
  copy.setFirstWeekday(8);
  copy.setMinimumDaysInFirstWeek(9);
  EXPECT_EQ(copy.firstWeekday(), 3);
  EXPECT_EQ(copy.minimumDaysInFirstWeek(), 4);
}

TEST_F(CalendarTest, ComponentsAndDates) {
  Calendar calendar = Calendar::current();
  Date date = FixedDateSettings::utc(2026, 3, 5, 12, 0);  // 07:00 in New York
  auto components = calendar.dateComponents(date);
  EXPECT_EQ(components.year, 2026);
  EXPECT_EQ(components.month, 3);
  EXPECT_EQ(components.day, 5);
  EXPECT_EQ(components.hour, 7);
  EXPECT_EQ(components.weekday, 5);
  EXPECT_EQ(components.yearForWeekOfYear, 2026);
  Calendar::DateComponents wanted;
  wanted.year = 2026;
  wanted.month = 3;
  wanted.day = 5;
  wanted.hour = 7;
  EXPECT_EQ(calendar.date(wanted), date);
  Calendar::DateComponents week;
  // 1 January 2027 is a Friday. With Sunday as first weekday and one day enough for a first week,
  // week 1 begins on Sunday 27 December 2026, in the previous calendar year.
  week.yearForWeekOfYear = 2027;
  week.weekOfYear = 1;
  EXPECT_EQ(calendar.date(week), FixedDateSettings::local(2026, 12, 27));
}

TEST_F(CalendarTest, AddingDoesNotWrap) {
  Calendar calendar = Calendar::current();
  Date january31 = FixedDateSettings::local(2026, 1, 31, 10);
  // February 2026 has no day 31, so the day is pinned to the 28th instead of spilling into March.
  EXPECT_EQ(calendar.dateByAdding(Component::month, 1, january31), FixedDateSettings::local(2026, 2, 28, 10));
  EXPECT_EQ(calendar.dateByAdding(Component::day, 1, january31), FixedDateSettings::local(2026, 2, 1, 10));
  EXPECT_EQ(calendar.dateByAdding(Component::minute, 24 * 60, january31), FixedDateSettings::local(2026, 2, 1, 10));
  // Days keep the wall clock across a daylight-saving change; hours are elapsed time.
  Date before = FixedDateSettings::local(2026, 3, 7, 12);
  EXPECT_EQ(calendar.dateByAdding(Component::day, 1, before), FixedDateSettings::local(2026, 3, 8, 12));
  // Clocks go forward on 8 March 2026, so noon to noon is just 23 hours and the 24th elapsed hour
  // ends at 13:00.
  EXPECT_EQ(calendar.dateByAdding(Component::hour, 24, before), FixedDateSettings::local(2026, 3, 8, 13));
}

TEST_F(CalendarTest, DifferencesTruncateTowardZero) {
  Calendar calendar = Calendar::current();
  Date start = FixedDateSettings::local(2026, 1, 1);
  EXPECT_EQ(calendar.difference(Component::day, start, FixedDateSettings::local(2026, 1, 2, 23)), 1);
  // The gap is one day and 23 hours backwards; rounding down would give -2.
  EXPECT_EQ(calendar.difference(Component::day, start, FixedDateSettings::local(2025, 12, 30, 1)), -1);
  EXPECT_EQ(calendar.difference(Component::weekOfYear, start, FixedDateSettings::local(2026, 1, 15)), 2);
  EXPECT_EQ(calendar.difference(Component::second, start, FixedDateSettings::local(2026, 1, 1, 0, 1, 1)), 61);
  // A weekday is a position in a week, not a length of time, so there is nothing to count.
  EXPECT_EQ(calendar.difference(Component::weekday, start, start), std::nullopt);
}

TEST_F(CalendarTest, Ranges) {
  Calendar calendar = Calendar::current();
  Date date = FixedDateSettings::local(2024, 2, 10);
  // 2024 is a leap year: days 1 to 29, with 30 as the excluded upper bound.
  EXPECT_EQ(calendar.range(Component::day, Component::month, date), (Calendar::Range{1, 30}));
  EXPECT_EQ(calendar.range(Component::day, Component::year, date)->count(), 366);
  EXPECT_EQ(calendar.range(Component::month, Component::year, date), (Calendar::Range{1, 13}));
  EXPECT_EQ(calendar.range(Component::hour, Component::day, date), (Calendar::Range{0, 24}));
  // 1 February 2024 is a Thursday, so the Sunday weeks are 1-3, 4-10, 11-17, 18-24 and 25-29.
  EXPECT_EQ(calendar.range(Component::weekOfMonth, Component::month, date)->count(), 5);
  EXPECT_EQ(calendar.range(Component::year, Component::day, date), std::nullopt);
}

TEST_F(CalendarTest, SameUnitTests) {
  Calendar calendar = Calendar::current();
  Date a = FixedDateSettings::local(2026, 3, 5, 10, 30);
  EXPECT_TRUE(calendar.isDate(a, FixedDateSettings::local(2026, 3, 5, 10, 59), Component::hour));
  EXPECT_FALSE(calendar.isDate(a, FixedDateSettings::local(2026, 3, 5, 11, 0), Component::hour));
  EXPECT_TRUE(calendar.isDate(a, FixedDateSettings::local(2026, 3, 5, 10, 30, 59), Component::minute));
  // Both dates are in March, but the year has to match too.
  EXPECT_FALSE(calendar.isDate(a, FixedDateSettings::local(2027, 3, 5, 10, 30), Component::month));
}

TEST_F(CalendarTest, OneCalendarServesManyThreads) {
  Calendar calendar = Calendar::current();
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value because it changes while the threads run; the
    // calendar is shared by reference, which is the point of the test.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Days stop at 28 so that they exist in every month. 15:00 UTC is 10:00 or 11:00 in New
        // York, so the local day equals the UTC day.
        Date date = FixedDateSettings::utc(2000 + t, 1 + i % 12, 1 + i % 28, 15);
        auto components = calendar.dateComponents(date);
        if (components.year != 2000 + t || components.month != 1 + i % 12 || components.day != 1 + i % 28) {
          ++mismatches;
        }
        Calendar::DateComponents day;
        day.year = 2000 + t;
        day.month = 1 + i % 12;
        day.day = 1 + i % 28;
        if (calendar.startOfDay(date) != *calendar.date(day)) {
          ++mismatches;
        }
      }
    });
  }
  // Joining comes before the count is read, and a thread still joinable at destruction would
  // terminate the process.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(TimeZoneTest, KnownAndUnknownIdentifiers) {
  EXPECT_EQ(TimeZone::fromIdentifier("Asia/Kolkata")->identifier(), "Asia/Kolkata");
  EXPECT_EQ(TimeZone::fromIdentifier("GMT+05:30")->identifier(), "GMT+05:30");
  EXPECT_EQ(TimeZone::fromIdentifier("Mars/Olympus_Mons"), std::nullopt);
  EXPECT_EQ(TimeZone::fromIdentifier(""), std::nullopt);
  EXPECT_EQ(TimeZone::gmt().identifier(), "GMT");
}

TEST(TimeZoneTest, CurrentIsTheHostsChoiceUntilCleared) {
  TimeZone system = TimeZone::current();
  TimeZone::setCurrent(TimeZone::fromIdentifier("Pacific/Auckland"));
  EXPECT_EQ(TimeZone::current().identifier(), "Pacific/Auckland");
  // Clearing the choice brings the system zone back and keeps later tests unaffected.
  TimeZone::setCurrent(std::nullopt);
  EXPECT_EQ(TimeZone::current(), system);
}

TEST(LocaleTest, IdentifiersAreCanonical) {
  EXPECT_EQ(Locale("en-US").identifier(), "en_US");
  EXPECT_EQ(Locale("en_US").identifier(), "en_US");
  EXPECT_EQ(Locale("de").identifier(), "de");
  EXPECT_EQ(Locale("en-US"), Locale("en_US"));
  Locale system = Locale::current();
  Locale::setCurrent(Locale("fr_FR"));
  EXPECT_EQ(Locale::current().identifier(), "fr_FR");
  Locale::setCurrent(std::nullopt);
  EXPECT_EQ(Locale::current(), system);
}

}  // namespace
}  // namespace omcore
