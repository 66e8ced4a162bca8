/*
 * Checks the date operators at fixed moments, so the results do not depend on the day the tests
 * run. The first group of tests feeds tables of operator, count and moment to dateOperatorSpan and
 * compares the spans as text. The second group covers the reading of written dates and the SQL
 * with its bound values. Failures are tested as closely as results: counts out of range,
 * unreadable dates, a missing end date and a column name that cannot be quoted must each raise
 * their own kind of error.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "omcore/rules/CriteriaSQL.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/CriteriaTesting.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using DC = DateOperator::Case;
using SpanForm = DateOperatorSpan::Form;

CriteriaDay dayOf(int year, int month, int day) { return CriteriaDay{year, month, day}; }
DateOperatorSpan spanRange(CriteriaDay first, CriteriaDay last) { return {SpanForm::range, first, last}; }
// A single day and a "before" span carry the same day at both ends, as the code under test builds
// them. spanText prints both ends, so an expectation that filled only one would not match.
DateOperatorSpan spanDay(CriteriaDay day) { return {SpanForm::day, day, day}; }
DateOperatorSpan spanBefore(CriteriaDay day) { return {SpanForm::before, day, day}; }

// Puts the form and both days into one string, so a single comparison covers the whole span and a
// failure shows readable dates, for example "range 2026-03-08..2026-03-15".
std::string spanText(const DateOperatorSpan& span) {
  const char* form = span.form == SpanForm::range ? "range " : span.form == SpanForm::day ? "day " : "before ";
  return form + span.first.isoText() + ".." + span.last.isoText();
}

// Only counted operators receive the number. This lets the tables give a count in every row, with
// 0 as a filler for operators that take none.
DateOperator dateOperatorOf(DC kind, std::int64_t count) {
  return DateOperator::isCounted(kind) ? DateOperator(kind, count) : DateOperator(kind);
}

// One row of a table: the operator, its count and the span expected at the moment that the test
// sets.
struct SpanCase {
  DC kind;
  std::int64_t count;  // for the counted cases
  DateOperatorSpan span;
};

// Sunday 15 March 2026, 10:00 in Berlin.
const std::vector<SpanCase>& sundayMarchSpans() {
  // Built once and returned by reference. Rows with a count of 0 pin down the edges: last_n_days
  // gives today alone, while last_n_week, last_n_month and last_n_year end the day before they
  // start and so select nothing. The row with month_ago 15 crosses two year ends, as month 3 - 15
  // = -12 of 2026 is December 2024.
  static const std::vector<SpanCase> cases{
      {DC::today, 0, spanDay(dayOf(2026, 3, 15))},
      {DC::yesturday, 0, spanDay(dayOf(2026, 3, 14))},
      {DC::tommorrow, 0, spanDay(dayOf(2026, 3, 16))},
      {DC::last_n_days, 7, spanRange(dayOf(2026, 3, 8), dayOf(2026, 3, 15))},
      {DC::last_n_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 15))},
      {DC::last7days, 0, spanRange(dayOf(2026, 3, 8), dayOf(2026, 3, 15))},
      {DC::last_30_days, 0, spanRange(dayOf(2026, 2, 13), dayOf(2026, 3, 15))},
      {DC::last_60_days, 0, spanRange(dayOf(2026, 1, 14), dayOf(2026, 3, 15))},
      {DC::last_90_days, 0, spanRange(dayOf(2025, 12, 15), dayOf(2026, 3, 15))},
      {DC::last_120_days, 0, spanRange(dayOf(2025, 11, 15), dayOf(2026, 3, 15))},
      {DC::next_n_days, 3, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 18))},
      {DC::next_7_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 22))},
      {DC::next_30_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 4, 14))},
      {DC::next_60_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 5, 14))},
      {DC::next_90_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 6, 13))},
      {DC::next_120_days, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 7, 13))},
      {DC::days_ago, 3, spanBefore(dayOf(2026, 3, 12))},
      {DC::days_ago, 0, spanBefore(dayOf(2026, 3, 15))},
      // Weeks start on Sunday here, so this week starts today.
      {DC::this_week, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 21))},
      {DC::last_week, 0, spanRange(dayOf(2026, 3, 8), dayOf(2026, 3, 14))},
      {DC::next_week, 0, spanRange(dayOf(2026, 3, 22), dayOf(2026, 3, 28))},
      {DC::current_prev_week, 0, spanRange(dayOf(2026, 3, 8), dayOf(2026, 3, 21))},
      {DC::current_next_week, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 28))},
      {DC::last_n_week, 2, spanRange(dayOf(2026, 3, 1), dayOf(2026, 3, 14))},
      {DC::last_n_week, 0, spanRange(dayOf(2026, 3, 15), dayOf(2026, 3, 14))},
      {DC::next_n_week, 2, spanRange(dayOf(2026, 3, 22), dayOf(2026, 4, 4))},
      {DC::next_n_week, 0, spanRange(dayOf(2026, 3, 22), dayOf(2026, 3, 21))},
      {DC::week_ago, 2, spanBefore(dayOf(2026, 3, 1))},
      {DC::this_month, 0, spanRange(dayOf(2026, 3, 1), dayOf(2026, 3, 31))},
      {DC::last_month, 0, spanRange(dayOf(2026, 2, 1), dayOf(2026, 2, 28))},
      {DC::next_month, 0, spanRange(dayOf(2026, 4, 1), dayOf(2026, 4, 30))},
      {DC::current_prev_month, 0, spanRange(dayOf(2026, 2, 1), dayOf(2026, 3, 31))},
      {DC::current_next_month, 0, spanRange(dayOf(2026, 3, 1), dayOf(2026, 4, 30))},
      {DC::last_n_month, 3, spanRange(dayOf(2025, 12, 1), dayOf(2026, 2, 28))},
      {DC::last_n_month, 0, spanRange(dayOf(2026, 3, 1), dayOf(2026, 2, 28))},
      {DC::next_n_month, 2, spanRange(dayOf(2026, 4, 1), dayOf(2026, 5, 31))},
      {DC::next_n_month, 0, spanRange(dayOf(2026, 4, 1), dayOf(2026, 3, 31))},
      {DC::month_ago, 1, spanBefore(dayOf(2026, 2, 15))},
      {DC::month_ago, 15, spanBefore(dayOf(2024, 12, 15))},
      {DC::current_year, 0, spanRange(dayOf(2026, 1, 1), dayOf(2026, 12, 31))},
      {DC::last_year, 0, spanRange(dayOf(2025, 1, 1), dayOf(2025, 12, 31))},
      {DC::next_year, 0, spanRange(dayOf(2027, 1, 1), dayOf(2027, 12, 31))},
      {DC::last_2_year, 0, spanRange(dayOf(2024, 1, 1), dayOf(2025, 12, 31))},
      {DC::next_2_year, 0, spanRange(dayOf(2027, 1, 1), dayOf(2028, 12, 31))},
      {DC::last_n_year, 3, spanRange(dayOf(2023, 1, 1), dayOf(2025, 12, 31))},
      {DC::last_n_year, 0, spanRange(dayOf(2026, 1, 1), dayOf(2025, 12, 31))},
      {DC::next_n_year, 3, spanRange(dayOf(2027, 1, 1), dayOf(2029, 12, 31))},
      {DC::current_prev_year, 0, spanRange(dayOf(2025, 1, 1), dayOf(2026, 12, 31))},
      {DC::current_next_year, 0, spanRange(dayOf(2026, 1, 1), dayOf(2027, 12, 31))},
      {DC::year_ago, 2, spanBefore(dayOf(2024, 3, 15))},
  };
  return cases;
}

// Besides checking the values, this test makes sure that the table keeps up with the enumeration:
// an operator added without a row fails the last loop.
TEST(DateOperatorSpan, EveryRelativeOperatorAtAFixedMoment) {
  // The hour is given in UTC; Berlin is one hour ahead on this day, before its summer time begins.
  const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 9, 0, "Europe/Berlin");
  std::set<DC> covered;
  for (const SpanCase& c : sundayMarchSpans()) {
    covered.insert(c.kind);
    const auto span = dateOperatorSpan(dateOperatorOf(c.kind, c.count), moment);
    // Stops the test here if there is no span, because the next line dereferences it.
    ASSERT_TRUE(span.has_value()) << caseName(c.kind);
    EXPECT_EQ(spanText(*span), spanText(c.span)) << caseName(c.kind) << " " << c.count;
  }
  // The operators that compare with the condition's own dates have no span.
  for (DC kind : {DC::Is, DC::IsNot, DC::IsNotEmpty, DC::IsEmpty, DC::between, DC::after, DC::before}) {
    covered.insert(kind);
    EXPECT_FALSE(dateOperatorSpan(DateOperator(kind), moment).has_value()) << caseName(kind);
  }
  // Walks the raw values from 0 upwards, which needs the enumerators to be numbered without gaps.
  for (std::size_t raw = 0; raw < caseCount<DC>; ++raw) {
    EXPECT_TRUE(covered.contains(static_cast<DC>(raw))) << "no case for " << caseName(static_cast<DC>(raw));
  }
}

// The day stays the same while the first weekday changes, so a difference between rows comes from
// the week arithmetic alone. Sunday is six days into a week that starts on Monday and one day into
// a week that starts on Saturday.
TEST(DateOperatorSpan, WeeksStartOnTheMomentsFirstWeekday) {
  struct WeekCase {
    int firstWeekday;
    DC kind;
    std::int64_t count;
    DateOperatorSpan span;
  };
  // Sunday 15 March 2026: with Monday as first weekday the week began on the 9th; with Saturday on
  // the 14th.
  const std::vector<WeekCase> cases{
      {2, DC::this_week, 0, spanRange(dayOf(2026, 3, 9), dayOf(2026, 3, 15))},
      {2, DC::last_week, 0, spanRange(dayOf(2026, 3, 2), dayOf(2026, 3, 8))},
      {2, DC::next_week, 0, spanRange(dayOf(2026, 3, 16), dayOf(2026, 3, 22))},
      {2, DC::current_prev_week, 0, spanRange(dayOf(2026, 3, 2), dayOf(2026, 3, 15))},
      {2, DC::current_next_week, 0, spanRange(dayOf(2026, 3, 9), dayOf(2026, 3, 22))},
      {2, DC::last_n_week, 2, spanRange(dayOf(2026, 2, 23), dayOf(2026, 3, 8))},
      {2, DC::next_n_week, 2, spanRange(dayOf(2026, 3, 16), dayOf(2026, 3, 29))},
      {2, DC::week_ago, 2, spanBefore(dayOf(2026, 2, 23))},
      {7, DC::this_week, 0, spanRange(dayOf(2026, 3, 14), dayOf(2026, 3, 20))},
      {7, DC::last_week, 0, spanRange(dayOf(2026, 3, 7), dayOf(2026, 3, 13))},
  };
  for (const WeekCase& c : cases) {
    const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 9, 0, "Europe/Berlin", c.firstWeekday);
    EXPECT_EQ(spanText(*dateOperatorSpan(dateOperatorOf(c.kind, c.count), moment)), spanText(c.span))
        << caseName(c.kind) << " first weekday " << c.firstWeekday;
  }
  // 8 lies just past the allowed range. The operator is today, which needs no week, so this also
  // shows that the weekday is checked before the operator is looked at.
  const CriteriaMoment wrong = testing::criteriaMomentAt(2026, 3, 15, 9, 0, "UTC", 8);
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)dateOperatorSpan(DateOperator(DC::today), wrong); }));
}

// One instant falls on different days: at 23:30 UTC it is already 00:30 on Sunday in Berlin and
// 13:30 on Sunday in Kiritimati, but still Saturday afternoon in Los Angeles.
TEST(DateOperatorSpan, TodayIsTheDayInTheMomentsTimeZone) {
  struct ZoneCase {
    std::string zone;
    CriteriaDay today;
    CriteriaDay weekStart;  // Sunday weeks
  };
  // 23:30 UTC on Saturday 14 March 2026.
  const std::vector<ZoneCase> cases{
      {"UTC", dayOf(2026, 3, 14), dayOf(2026, 3, 8)},
      {"Europe/Berlin", dayOf(2026, 3, 15), dayOf(2026, 3, 15)},
      {"America/Los_Angeles", dayOf(2026, 3, 14), dayOf(2026, 3, 8)},
      {"Pacific/Kiritimati", dayOf(2026, 3, 15), dayOf(2026, 3, 15)},
  };
  for (const ZoneCase& c : cases) {
    const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 14, 23, 30, c.zone);
    EXPECT_EQ(spanText(*dateOperatorSpan(DateOperator(DC::today), moment)), spanText(spanDay(c.today))) << c.zone;
    // Crossing midnight into Sunday moves the start of the week by seven days, from the 8th to the
    // 15th, so a wrong zone would shift the whole range.
    EXPECT_EQ(dateOperatorSpan(DateOperator(DC::this_week), moment)->first, c.weekStart) << c.zone;
  }
}

// Covers carries across month and year ends, and days that the target month lacks. 29 February
// 2024 less one year is 29 February 2023, which runs on to 1 March.
TEST(DateOperatorSpan, MonthAndYearEdgesNormaliseAsTheCalendarDoes) {
  struct EdgeCase {
    int year, month, day;
    DC kind;
    std::int64_t count;
    DateOperatorSpan span;
  };
  // The last two rows reach the outermost years that are still allowed: 2026 - 2025 = 1 and 2026 +
  // 7973 = 9999. One more year in either direction is refused, as the next test shows.
  const std::vector<EdgeCase> cases{
      {2024, 3, 31, DC::month_ago, 1, spanBefore(dayOf(2024, 3, 2))},
      {2024, 2, 29, DC::year_ago, 1, spanBefore(dayOf(2023, 3, 1))},
      {2026, 1, 10, DC::last_month, 0, spanRange(dayOf(2025, 12, 1), dayOf(2025, 12, 31))},
      {2025, 12, 10, DC::next_month, 0, spanRange(dayOf(2026, 1, 1), dayOf(2026, 1, 31))},
      {2024, 2, 10, DC::this_month, 0, spanRange(dayOf(2024, 2, 1), dayOf(2024, 2, 29))},
      {2026, 1, 31, DC::current_prev_month, 0, spanRange(dayOf(2025, 12, 1), dayOf(2026, 1, 31))},
      {2026, 1, 1, DC::yesturday, 0, spanDay(dayOf(2025, 12, 31))},
      {2025, 12, 31, DC::tommorrow, 0, spanDay(dayOf(2026, 1, 1))},
      {2026, 1, 31, DC::next_n_month, 1, spanRange(dayOf(2026, 2, 1), dayOf(2026, 2, 28))},
      {2026, 3, 15, DC::last_n_year, 2025, spanRange(dayOf(1, 1, 1), dayOf(2025, 12, 31))},
      {2026, 3, 15, DC::next_n_year, 7973, spanRange(dayOf(2027, 1, 1), dayOf(9999, 12, 31))},
  };
  for (const EdgeCase& c : cases) {
    const CriteriaMoment moment = testing::criteriaMomentAt(c.year, c.month, c.day, 12, 0);
    EXPECT_EQ(spanText(*dateOperatorSpan(dateOperatorOf(c.kind, c.count), moment)), spanText(c.span))
        << caseName(c.kind) << " on " << c.year << "-" << c.month << "-" << c.day;
  }
}

// Two separate checks are exercised: the limit on the count itself, and the limit on the year that
// a permitted count leads to.
TEST(DateOperatorSpan, CountsThatLeaveTheYearsOneToNineThousandAreRefused) {
  const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 12, 0);
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // 4'000'001 is one past the count limit, and 600'000 weeks exceed it once turned into days. The
  // smaller counts fail on the year: 24'313 months before March 2026 is February of year 0, and
  // 2'914'000 days ahead lies beyond 9999.
  const std::vector<std::pair<DC, std::int64_t>> cases{
      {DC::last_n_days, huge}, {DC::next_n_days, huge},      {DC::days_ago, 4'000'001}, {DC::last_n_week, huge},
      {DC::next_n_week, 600'000}, {DC::week_ago, huge},      {DC::last_n_month, huge},  {DC::next_n_month, 96'000},
      {DC::month_ago, 24'313}, {DC::last_n_year, 2026},      {DC::next_n_year, 7974},   {DC::year_ago, huge},
      {DC::next_n_days, 2'914'000},
  };
  for (const auto& [kind, count] : cases) {
    const CriteriaError error = testing::criteriaErrorOf([&] { (void)dateOperatorSpan(DateOperator(kind, count), moment); });
    EXPECT_EQ(error.kind, CriteriaError::Kind::dateOutOfRange) << caseName(kind) << " " << count;
    // A count out of range must not be reported as a parse error, since the condition itself could
    // be read.
    EXPECT_FALSE(error.isParseError());
  }
}

TEST(DateOperatorSQL, FixedDatesAreReadWithThePatternInOneLocale) {
  // Midnight in Tokyo is 15:00 UTC on the day before. If the text were read in one zone and split
  // into a day in another, these rows could come out a day early.
  const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 12, 0, "Asia/Tokyo");
  struct ReadCase {
    std::string text;
    std::string pattern;
    CriteriaDay day;
  };
  // An empty pattern stands for yyyy-MM-dd. The two-digit years show the window, which opens
  // eighty years before the moment, in 1946: 24 becomes 2024 and 99 becomes 1999.
  const std::vector<ReadCase> cases{
      {"15.06.2024", "dd.MM.yyyy", dayOf(2024, 6, 15)},
      {"20240615", "yyyyMMdd", dayOf(2024, 6, 15)},
      {"15-Jun-2024", "dd-MMM-yyyy", dayOf(2024, 6, 15)},
      {"2024-06-15", "", dayOf(2024, 6, 15)},
      {"15.06.24", "dd.MM.yy", dayOf(2024, 6, 15)},
      {"15.06.99", "dd.MM.yy", dayOf(1999, 6, 15)},
  };
  for (const ReadCase& c : cases) {
    // The device's own locale (here one with other digits and month names) plays no part.
    testing::FixedDateSettings device("Asia/Tokyo", "ar_EG", moment.now);
    EXPECT_EQ(readCriteriaDate(c.text, c.pattern, moment), c.day) << c.text << " " << c.pattern;
  }
  // Four ways to fail: text that does not fit the default pattern, a day that February lacks,
  // characters left over after a complete date, and empty text.
  for (const auto& [text, pattern] : std::vector<std::pair<std::string, std::string>>{
           {"15.06.2024", ""}, {"31.02.2024", "dd.MM.yyyy"}, {"15.06.2024x", "dd.MM.yyyy"}, {"", "dd.MM.yyyy"}}) {
    EXPECT_EQ(testing::criteriaErrorOf([&] { (void)readCriteriaDate(text, pattern, moment); }).kind,
              CriteriaError::Kind::invalidDate)
        << text << " " << pattern;
  }
}

// Compares the exact SQL and the exact list of values, so an extra placeholder, a missing value or
// a swapped pair of days would show up.
TEST(DateOperatorSQL, EachFormBindsItsDaysAndNothingElse) {
  const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 9, 0, "Europe/Berlin");
  struct SQLCase {
    DateOperator op;
    std::string start;
    std::optional<std::string> end;
    CriteriaSQL sql;
  };
  // Some rows pass a start date that must be ignored: days_ago takes its 2 from the operator and
  // not from the text, and IsEmpty binds nothing although a date is given.
  const std::vector<SQLCase> cases{
      {DateOperator(DC::today), "", std::nullopt, {R"(date("12") = ?)", {std::string("2026-03-15")}}},
      {DateOperator(DC::days_ago, 2), "2", std::nullopt, {R"(date("12") < ?)", {std::string("2026-03-13")}}},
      {DateOperator(DC::this_month), "", std::nullopt,
       {R"(date("12") BETWEEN ? AND ?)", {std::string("2026-03-01"), std::string("2026-03-31")}}},
      {DateOperator(DC::Is), "15.06.2024", std::nullopt, {R"(date("12") IS ?)", {std::string("2024-06-15")}}},
      {DateOperator(DC::IsNot), "15.06.2024", std::nullopt, {R"(date("12") IS NOT ?)", {std::string("2024-06-15")}}},
      {DateOperator(DC::after), "15.06.2024", std::nullopt, {R"(date("12") > ?)", {std::string("2024-06-15")}}},
      {DateOperator(DC::before), "15.06.2024", std::nullopt, {R"(date("12") < ?)", {std::string("2024-06-15")}}},
      {DateOperator(DC::between), "01.06.2024", std::string("30.06.2024"),
       {R"(date("12") BETWEEN ? AND ?)", {std::string("2024-06-01"), std::string("2024-06-30")}}},
      {DateOperator(DC::IsEmpty), "15.06.2024", std::nullopt, {R"(("12" IS NULL OR "12" = ''))", {}}},
      {DateOperator(DC::IsNotEmpty), "", std::nullopt, {R"(("12" IS NOT NULL AND "12" <> ''))", {}}},
  };
  for (const SQLCase& c : cases) {
    // A new fragment for each row, because the function appends and earlier text would otherwise
    // remain.
    CriteriaSQL fragment;
    appendDateOperatorSQL(fragment, "12", c.op, c.start, c.end, "dd.MM.yyyy", moment);
    EXPECT_EQ(fragment.sql, c.sql.sql) << caseName(c.op.kind());
    EXPECT_EQ(fragment.values, c.sql.values) << caseName(c.op.kind());
  }
}

// The same fragment goes through each failing call, so the check at the end covers them all
// together.
TEST(DateOperatorSQL, BetweenWithoutEndDateAndUnreadableDatesAreErrorsNotBrokenSQL) {
  const CriteriaMoment moment = testing::criteriaMomentAt(2026, 3, 15, 9, 0);
  CriteriaSQL fragment;
  EXPECT_EQ(testing::criteriaErrorOf([&] {
              appendDateOperatorSQL(fragment, "12", DateOperator(DC::between), "01.06.2024", std::nullopt, "dd.MM.yyyy", moment);
            }).kind,
            CriteriaError::Kind::betweenWithoutEndDate);
  // 99.99.2024 has the shape of the pattern but names no day. Each of the four operators that read
  // a single date must refuse it.
  for (DC kind : {DC::Is, DC::IsNot, DC::after, DC::before}) {
    EXPECT_EQ(testing::criteriaErrorOf([&] {
                appendDateOperatorSQL(fragment, "12", DateOperator(kind), "99.99.2024", std::nullopt, "dd.MM.yyyy", moment);
              }).kind,
              CriteriaError::Kind::invalidDate)
        << caseName(kind);
  }
  // The column name contains a double quote, which would end the quoted identifier early. It is
  // refused with an error even though the operator itself is valid.
  EXPECT_TRUE(testing::throwsErrorOf<SQLiteError>([&] {
    appendDateOperatorSQL(fragment, "12\") OR 1=1 --", DateOperator(DC::today), "", std::nullopt, "", moment);
  }));
  // Neither text nor values may remain after the failures, so a caller that catches the error
  // still holds a usable fragment.
  EXPECT_EQ(fragment, CriteriaSQL{});
}

}  // namespace
}  // namespace omcore
