// The date operators of criteria conditions: the days each relative operator selects at a
// moment, and the SQL of a date condition.

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "omcore/core/Calendar.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Locale.h"
#include "omcore/form/model/CriteriaError.h"
#include "omcore/rules/CriteriaSQL.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {
namespace {

namespace chrono = std::chrono;
using DateCase = DateOperator::Case;

// Counts beyond this many days (or weeks, months, years) leave the years 1 to 9999 from any day
// in them; refusing them first keeps the arithmetic below far from 64-bit overflow.
constexpr std::int64_t kCriteriaLargestCount = 4'000'000;

// Never returns, so callers can use it as the final branch of a range check. The text in `what`
// names the refused day or count and travels inside the error.
[[noreturn]] void criteriaDateOutOfRange(const std::string& what) {
  throw Error(CriteriaError{CriteriaError::Kind::dateOutOfRange, -1, what});
}

// Expects a month from 1 to 12. The result counts days without any time zone, so adding to it is
// plain integer arithmetic that no clock change can disturb.
chrono::sys_days criteriaSysDays(const CriteriaDay& day) {
  return chrono::sys_days(chrono::year(day.year) / chrono::month(static_cast<unsigned>(day.month)) /
                          chrono::day(static_cast<unsigned>(day.day)));
}

// The way back from a day count to year, month and day. Day arithmetic in this namespace ends
// here, so the year check below also catches a count that was small enough to add but still left
// the supported years.
CriteriaDay criteriaDayOf(chrono::sys_days days) {
  const chrono::year_month_day ymd(days);
  const CriteriaDay day{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                        static_cast<int>(static_cast<unsigned>(ymd.day()))};
  if (day.year < 1 || day.year > 9999) criteriaDateOutOfRange("a day in the year " + std::to_string(day.year));
  return day;
}

// Accepts the limit itself in both directions. It has to run before a count is negated, multiplied
// or added, because the smallest 64-bit value has no positive counterpart and signed overflow is
// undefined.
void requireCriteriaCount(std::int64_t count) {
  if (count < -kCriteriaLargestCount || count > kCriteriaLargestCount) {
    criteriaDateOutOfRange("a count of " + std::to_string(count));
  }
}

CriteriaDay addCriteriaDays(const CriteriaDay& day, std::int64_t count) {
  // The check comes before the conversion because chrono::days may hold its count in a narrower
  // type than 64 bits; a count within the limit fits.
  requireCriteriaCount(count);
  return criteriaDayOf(criteriaSysDays(day) + chrono::days(count));
}

/// Year `year`, month `month` (any number: 0 is December of the year before, 13 January of the
/// year after), day `dayOfMonth` (past the month's end it runs on into the next month).
CriteriaDay normalisedCriteriaDay(std::int64_t year, std::int64_t month, int dayOfMonth) {
  // Counts months from January of year 0, which lets a month number outside 1 to 12 carry into the
  // year. Month 0 of 2026 gives 2026 * 12 - 1 = 24311, which splits into year 2025 and month 12.
  const std::int64_t months = year * 12 + (month - 1);
  // C++ division rounds towards zero, so negative totals are rounded down by hand. For -1 this
  // gives year -1 and month 12, where plain division would give year 0 and month 0.
  const std::int64_t normalYear = months >= 0 ? months / 12 : -((-months + 11) / 12);
  const std::int64_t normalMonth = months - normalYear * 12 + 1;
  // Checked before the chrono types are built, since chrono::year holds only a small range and a
  // large year would not survive the conversion.
  if (normalYear < 1 || normalYear > 9999) criteriaDateOutOfRange("a day in the year " + std::to_string(normalYear));
  const chrono::sys_days first = chrono::sys_days(chrono::year(static_cast<int>(normalYear)) /
                                                  chrono::month(static_cast<unsigned>(normalMonth)) / chrono::day(1));
  // Counting from the first of the month lets the day overrun or underrun: day 31 of February 2024
  // becomes 2 March, and day 0 becomes the last day of the month before.
  return criteriaDayOf(first + chrono::days(dayOfMonth - 1));
}

CriteriaDay firstOfCriteriaMonth(const CriteriaDay& today, std::int64_t monthOffset) {
  requireCriteriaCount(monthOffset);
  return normalisedCriteriaDay(today.year, today.month + monthOffset, 1);
}

// Asks for day 0 of the following month, which is the last day of the wanted one, so month lengths
// and leap years need no table here.
CriteriaDay lastOfCriteriaMonth(const CriteriaDay& today, std::int64_t monthOffset) {
  requireCriteriaCount(monthOffset);
  return normalisedCriteriaDay(today.year, today.month + monthOffset + 1, 0);
}

CriteriaDay criteriaJanuaryFirst(const CriteriaDay& today, std::int64_t yearOffset) {
  requireCriteriaCount(yearOffset);
  return normalisedCriteriaDay(today.year + yearOffset, 1, 1);
}

CriteriaDay criteriaDecemberLast(const CriteriaDay& today, std::int64_t yearOffset) {
  requireCriteriaCount(yearOffset);
  return normalisedCriteriaDay(today.year + yearOffset, 12, 31);
}

// Bounds the weeks before multiplying, so the product stays small. The day limit applies again
// when the result reaches addCriteriaDays: 600'000 weeks pass here, but their 4'200'000 days are
// refused there.
std::int64_t criteriaWeeksInDays(std::int64_t weeks) {
  requireCriteriaCount(weeks);
  return weeks * 7;
}

/// A Gregorian calendar in the moment's time zone.
Calendar criteriaCalendar(const CriteriaMoment& moment) {
  std::optional<Calendar> calendar = Calendar::withIdentifier("gregorian");
  if (!calendar) throw Error(UsageError{"no Gregorian calendar"});
  calendar->setTimeZone(moment.timeZone);
  return *calendar;
}

CriteriaDay criteriaDayOfDate(const Calendar& calendar, const Date& date) {
  const Calendar::DateComponents components = calendar.dateComponents(date);
  const int era = components.era.value_or(1);
  // Years of era 0 count backwards from the common era, so its year 1 maps to 0 and its year 2 to
  // -1. Both then fail the range check instead of passing as years 1 and 2.
  const int year = era == 0 ? 1 - components.year.value_or(1) : components.year.value_or(1970);
  const CriteriaDay day{year, components.month.value_or(1), components.day.value_or(1)};
  if (day.year < 1 || day.year > 9999) criteriaDateOutOfRange("a day in the year " + std::to_string(day.year));
  return day;
}

DateOperatorSpan criteriaRange(const CriteriaDay& first, const CriteriaDay& last) {
  return {DateOperatorSpan::Form::range, first, last};
}
DateOperatorSpan criteriaSingleDay(const CriteriaDay& day) { return {DateOperatorSpan::Form::day, day, day}; }
DateOperatorSpan criteriaBefore(const CriteriaDay& day) { return {DateOperatorSpan::Form::before, day, day}; }

// Adds one placeholder and its value together, which keeps the number and order of values in step
// with the question marks. The column must already be quoted, as it goes into the text unchanged.
// date() cuts a stored time down to its day, so "2026-03-15 14:00" compares as "2026-03-15".
void appendCriteriaDayComparison(CriteriaSQL& fragment, const std::string& column, const char* comparison,
                                 const CriteriaDay& day) {
  fragment.sql += "date(" + column + ") " + comparison + " ?";
  fragment.values.emplace_back(day.isoText());
}

}  // namespace

// Weeks start on Sunday here, whatever the device's regional settings say.
CriteriaMoment CriteriaMoment::current() { return CriteriaMoment{Date::now(), TimeZone::current(), 1}; }

std::string CriteriaDay::isoText() const {
  char text[16];
  // Zero padding gives the same ten-character form that SQLite's date() returns, so comparing the
  // texts orders them as dates. Years 1 to 9999 fit the buffer with room for the terminator.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Returns no span for the operators that work on the condition's own dates or on emptiness. For
// the others, both ends of a range belong to it. A count of 0 can put the first day after the
// last, and such a range selects nothing.
std::optional<DateOperatorSpan> dateOperatorSpan(const DateOperator& op, const CriteriaMoment& moment) {
  // The weekday arithmetic below subtracts this number as an unsigned value and relies on the
  // range 1 to 7.
  if (moment.firstWeekday < 1 || moment.firstWeekday > 7) {
    throw Error(UsageError{"the first weekday is 1 (Sunday) to 7 (Saturday), not " + std::to_string(moment.firstWeekday)});
  }
  const CriteriaDay today = criteriaDayOfDate(criteriaCalendar(moment), moment.now);
  const std::int64_t n = op.count().value_or(0);
  const chrono::weekday weekday{criteriaSysDays(today)};
  // Days passed since the week began, 0 to 6. On a Sunday (encoded 0) with Monday as first weekday
  // (2), this is (0 + 7 - 1) % 7 = 6. Adding 7 first keeps the unsigned subtraction from wrapping.
  const auto intoWeek = static_cast<std::int64_t>((weekday.c_encoding() + 7 - static_cast<unsigned>(moment.firstWeekday - 1)) % 7);
  const CriteriaDay weekStart = addCriteriaDays(today, -intoWeek);
  // Takes an offset in days from the start of the current week: week(0) is its first day, week(6)
  // its last and week(-1) the day before it.
  const auto week = [&](std::int64_t days) { return addCriteriaDays(weekStart, days); };

  switch (op.kind()) {
    case DateCase::Is:
    case DateCase::IsNot:
    case DateCase::IsNotEmpty:
    case DateCase::IsEmpty:
    case DateCase::between:
    case DateCase::after:
    case DateCase::before: return std::nullopt;

    case DateCase::today: return criteriaSingleDay(today);
    case DateCase::yesturday: return criteriaSingleDay(addCriteriaDays(today, -1));
    case DateCase::tommorrow: return criteriaSingleDay(addCriteriaDays(today, 1));
    // The count is checked before it is negated. Today is included as well, so 7 days back from 15
    // March runs from the 8th to the 15th.
    case DateCase::last_n_days: requireCriteriaCount(n); return criteriaRange(addCriteriaDays(today, -n), today);
    case DateCase::last7days: return criteriaRange(addCriteriaDays(today, -7), today);
    case DateCase::last_30_days: return criteriaRange(addCriteriaDays(today, -30), today);
    case DateCase::last_60_days: return criteriaRange(addCriteriaDays(today, -60), today);
    case DateCase::last_90_days: return criteriaRange(addCriteriaDays(today, -90), today);
    case DateCase::last_120_days: return criteriaRange(addCriteriaDays(today, -120), today);
    case DateCase::next_n_days: return criteriaRange(today, addCriteriaDays(today, n));
    case DateCase::next_7_days: return criteriaRange(today, addCriteriaDays(today, 7));
    case DateCase::next_30_days: return criteriaRange(today, addCriteriaDays(today, 30));
    case DateCase::next_60_days: return criteriaRange(today, addCriteriaDays(today, 60));
    case DateCase::next_90_days: return criteriaRange(today, addCriteriaDays(today, 90));
    case DateCase::next_120_days: return criteriaRange(today, addCriteriaDays(today, 120));
    case DateCase::days_ago: requireCriteriaCount(n); return criteriaBefore(addCriteriaDays(today, -n));

    case DateCase::this_week: return criteriaRange(week(0), week(6));
    case DateCase::last_week: return criteriaRange(week(-7), week(-1));
    case DateCase::next_week: return criteriaRange(week(7), week(13));
    case DateCase::current_prev_week: return criteriaRange(week(-7), week(6));
    case DateCase::current_next_week: return criteriaRange(week(0), week(13));
    // Whole weeks up to the day before the current week. With n = 2 the range is week(-14) to
    // week(-1); the matching next_n_week is week(7) to week(20).
    case DateCase::last_n_week: return criteriaRange(week(-criteriaWeeksInDays(n)), week(-1));
    case DateCase::next_n_week: return criteriaRange(week(7), week(criteriaWeeksInDays(n) + 6));
    case DateCase::week_ago: return criteriaBefore(week(-criteriaWeeksInDays(n)));

    case DateCase::this_month: return criteriaRange(firstOfCriteriaMonth(today, 0), lastOfCriteriaMonth(today, 0));
    case DateCase::last_month: return criteriaRange(firstOfCriteriaMonth(today, -1), lastOfCriteriaMonth(today, -1));
    case DateCase::next_month: return criteriaRange(firstOfCriteriaMonth(today, 1), lastOfCriteriaMonth(today, 1));
    case DateCase::current_prev_month: return criteriaRange(firstOfCriteriaMonth(today, -1), lastOfCriteriaMonth(today, 0));
    case DateCase::current_next_month: return criteriaRange(firstOfCriteriaMonth(today, 0), lastOfCriteriaMonth(today, 1));
    case DateCase::last_n_month: requireCriteriaCount(n); return criteriaRange(firstOfCriteriaMonth(today, -n), lastOfCriteriaMonth(today, -1));
    case DateCase::next_n_month: return criteriaRange(firstOfCriteriaMonth(today, 1), lastOfCriteriaMonth(today, n));
    case DateCase::month_ago:
      requireCriteriaCount(n);
      // Keeps the day of the month and lets it run over: one month before 31 March 2024 is 31
      // February, which becomes 2 March.
      return criteriaBefore(normalisedCriteriaDay(today.year, today.month - n, today.day));

    case DateCase::current_year: return criteriaRange(criteriaJanuaryFirst(today, 0), criteriaDecemberLast(today, 0));
    case DateCase::last_year: return criteriaRange(criteriaJanuaryFirst(today, -1), criteriaDecemberLast(today, -1));
    case DateCase::next_year: return criteriaRange(criteriaJanuaryFirst(today, 1), criteriaDecemberLast(today, 1));
    case DateCase::last_2_year: return criteriaRange(criteriaJanuaryFirst(today, -2), criteriaDecemberLast(today, -1));
    case DateCase::next_2_year: return criteriaRange(criteriaJanuaryFirst(today, 1), criteriaDecemberLast(today, 2));
    case DateCase::last_n_year: requireCriteriaCount(n); return criteriaRange(criteriaJanuaryFirst(today, -n), criteriaDecemberLast(today, -1));
    case DateCase::next_n_year: return criteriaRange(criteriaJanuaryFirst(today, 1), criteriaDecemberLast(today, n));
    case DateCase::current_prev_year: return criteriaRange(criteriaJanuaryFirst(today, -1), criteriaDecemberLast(today, 0));
    case DateCase::current_next_year: return criteriaRange(criteriaJanuaryFirst(today, 0), criteriaDecemberLast(today, 1));
    case DateCase::year_ago:
      requireCriteriaCount(n);
      return criteriaBefore(normalisedCriteriaDay(today.year - n, today.month, today.day));
  }
  return std::nullopt;
}

CriteriaDay readCriteriaDate(std::string_view text, std::string_view dateFormat, const CriteriaMoment& moment) {
  const std::string pattern = dateFormat.empty() ? std::string("yyyy-MM-dd") : std::string(dateFormat);
  DateFormatter formatter;
  formatter.setLocale(Locale("en_US_POSIX"));
  // Reading and splitting into a day must use the same zone; otherwise midnight in one zone could
  // fall on the neighbouring day in the other.
  formatter.setTimeZone(moment.timeZone);
  // Strict reading refuses a day such as 31 February instead of rolling it into March.
  formatter.setLenient(false);
  // Two-digit years fall into the hundred years before and after the moment, never the device's
  // own clock.
  formatter.setTwoDigitStartDate(moment.now - chrono::days(80 * 365 + 20));
  formatter.setDateFormat(pattern);
  std::optional<Date> date = formatter.date(text);
  if (!date) {
    throw Error(CriteriaError{CriteriaError::Kind::invalidDate, -1,
                              "\"" + std::string(text) + "\" is no date in the pattern " + pattern});
  }
  return criteriaDayOfDate(criteriaCalendar(moment), *date);
}

// Appends to whatever the fragment already holds. Quoting and date reading can throw, and they
// happen before the fragment is touched, so a refused condition adds neither text nor values.
void appendDateOperatorSQL(CriteriaSQL& fragment, std::string_view columnName, const DateOperator& op,
                           std::string_view startDate, const std::optional<std::string>& endDate,
                           std::string_view dateFormat, const CriteriaMoment& moment) {
  const std::string column = quotedSQLIdentifier(columnName);
  switch (op.kind()) {
    case DateCase::IsEmpty: fragment.sql += "(" + column + " IS NULL OR " + column + " = '')"; return;
    case DateCase::IsNotEmpty: fragment.sql += "(" + column + " IS NOT NULL AND " + column + " <> '')"; return;
    case DateCase::Is:
      appendCriteriaDayComparison(fragment, column, "IS", readCriteriaDate(startDate, dateFormat, moment));
      return;
    // IS NOT also matches rows whose date() is NULL, such as empty or unreadable values; with <>
    // those rows would drop out.
    case DateCase::IsNot:
      appendCriteriaDayComparison(fragment, column, "IS NOT", readCriteriaDate(startDate, dateFormat, moment));
      return;
    case DateCase::after:
      appendCriteriaDayComparison(fragment, column, ">", readCriteriaDate(startDate, dateFormat, moment));
      return;
    case DateCase::before:
      appendCriteriaDayComparison(fragment, column, "<", readCriteriaDate(startDate, dateFormat, moment));
      return;
    case DateCase::between: {
      if (!endDate) {
        throw Error(CriteriaError{CriteriaError::Kind::betweenWithoutEndDate, -1, "between on " + std::string(columnName)});
      }
      // Both dates are read before anything is appended, so a bad end date cannot leave half a
      // condition behind.
      const CriteriaDay first = readCriteriaDate(startDate, dateFormat, moment);
      const CriteriaDay last = readCriteriaDate(*endDate, dateFormat, moment);
      fragment.sql += "date(" + column + ") BETWEEN ? AND ?";
      fragment.values.emplace_back(first.isoText());
      fragment.values.emplace_back(last.isoText());
      return;
    }
    default: break;
  }
  // The dereference relies on the switch above returning for each operator that has no span. A new
  // operator without a span needs its own case there.
  const DateOperatorSpan span = *dateOperatorSpan(op, moment);
  switch (span.form) {
    case DateOperatorSpan::Form::range:
      fragment.sql += "date(" + column + ") BETWEEN ? AND ?";
      fragment.values.emplace_back(span.first.isoText());
      fragment.values.emplace_back(span.last.isoText());
      return;
    case DateOperatorSpan::Form::day: appendCriteriaDayComparison(fragment, column, "=", span.first); return;
    case DateOperatorSpan::Form::before: appendCriteriaDayComparison(fragment, column, "<", span.first); return;
  }
}

}  // namespace omcore
