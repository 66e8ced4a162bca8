#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/DateFormatter.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Locale.h"
#include "omcore/core/TimeZone.h"

namespace omcore {

/// An absolute instant, with millisecond precision: the date value of the whole library.
///
/// It converts implicitly from and to `std::chrono::system_clock::time_point` (finer parts of a
/// time point are cut toward the past), so code that only stores instants can use either. The
/// default value is the reference instant 1970-01-01 00:00:00 UTC; the present is `Date::now()`.
///
/// Beside the value it carries the shared calendar operations of the library: formatting,
/// parsing, components, comparisons at the granularity of days to years, differences, derived
/// dates and day lists. Unless an operation says otherwise they work in *the calendar*
/// (`Calendar::current()`: the user's calendar kind, first weekday and time zone), in *local time*
/// (`TimeZone::current()`) and in *the locale* (`Locale::current()`). Date format texts are
/// Unicode date-format patterns ("dd", "MMMM", "EEEE", "hh", "HH", "a", "yy", "yyyy").
class OMCORE_API Date {
 public:
  using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

  constexpr Date() noexcept = default;
  constexpr explicit Date(TimePoint time) noexcept : time_(time) {}
  Date(std::chrono::system_clock::time_point time) noexcept;  // NOLINT(google-explicit-constructor)

  /// The present moment, from the clock set with `setClock` or else the system clock.
  static Date now();
  /// Replaces the clock behind `now()` for the whole process (nullptr: the system clock again).
  /// For hosts that run on a clock of their own, and for tests.
  static void setClock(std::function<Date()> clock);

  static constexpr Date fromMillisecondsSince1970(std::int64_t milliseconds) noexcept {
    return Date(TimePoint(std::chrono::milliseconds(milliseconds)));
  }
  /// Seconds since 1970 (fractions to the millisecond, rounded to the nearest).
  static Date fromTimeIntervalSince1970(double seconds) noexcept;

  constexpr std::int64_t millisecondsSince1970() const noexcept { return time_.time_since_epoch().count(); }
  constexpr double timeIntervalSince1970() const noexcept {
    return static_cast<double>(millisecondsSince1970()) / 1000.0;
  }
  constexpr TimePoint timePoint() const noexcept { return time_; }
  operator std::chrono::system_clock::time_point() const noexcept;  // NOLINT(google-explicit-constructor)

  Date addingTimeInterval(double seconds) const noexcept;
  constexpr Date operator+(std::chrono::milliseconds offset) const noexcept { return Date(time_ + offset); }
  constexpr Date operator-(std::chrono::milliseconds offset) const noexcept { return Date(time_ - offset); }
  constexpr std::chrono::milliseconds operator-(const Date& other) const noexcept { return time_ - other.time_; }

  friend constexpr bool operator==(const Date&, const Date&) = default;
  friend constexpr auto operator<=>(const Date&, const Date&) = default;

  // ---------------------------------------------------------------------------------------------
  // Styles and the parsing error.

  enum class DateStyle { full, medium, short_, veryShort, dateOnly };
  enum class MonthNameStyle { full, short_ };
  enum class DayNameStyle { full, medium, short_, ordinal };
  enum class TimeStyle { full, medium, short_, hourOnly, hourAndMinute };
  /// Thrown by `from` when the text does not match the format.
  enum class DateParsingError { invalidDateFormat };

  // ---------------------------------------------------------------------------------------------
  // Formatting. Every operation here takes its formatter from one process-wide cache, keyed by
  // the pattern (or the two styles), the time zone identifier and the locale identifier; cached
  // formatters are lenient and are never changed once stored. They may be used from any thread.

  static std::shared_ptr<const DateFormatter> cachedFormatter(std::string_view format, const TimeZone& timeZone,
                                                              const Locale& locale);
  static std::shared_ptr<const DateFormatter> cachedFormatter(DateFormatter::Style dateStyle,
                                                              DateFormatter::Style timeStyle,
                                                              const TimeZone& timeZone, const Locale& locale);

  /// The receiver in `dateFormat`, local time, the locale.
  std::string toString(std::string_view dateFormat) const;
  /// full / medium / short: both styles so; veryShort: the medium date without time; dateOnly:
  /// "dd", the two-digit day of the month.
  std::string toString(DateStyle style) const;
  /// full / medium / short: the time style alone; hourOnly "h a"; hourAndMinute "hh:mm a".
  std::string time(TimeStyle style) const;
  /// "MMMM" or "MMM".
  std::string monthName(MonthNameStyle style) const;
  /// "EEEE", "EEE", "EEEEE" (one letter), or the ordinal of the day of the month in the locale
  /// ("22nd" in English).
  std::string dayName(DayNameStyle style) const;
  /// "dd-MM-yyyy EEEE hh:mm:ss a" in GMT with the locale "en".
  std::string gmtTime() const;

  // ---------------------------------------------------------------------------------------------
  // Parsing.

  /// Reads `string` in `format`, strictly (not lenient), with the locale "en", in local time. The
  /// whole text must match. When the format holds exactly two lower-case "y" letters, two-digit
  /// years fall into the hundred years that start on 1 January of (this year − 79).
  /// Throws `Date::DateParsingError::invalidDateFormat` when the text does not match.
  static Date from(std::string_view string, std::string_view format);

  /// 1 January, 00:00, of (this year − 79) in the calendar when `format` holds exactly two "y"
  /// letters in either case; nothing otherwise. The earliest date a two-digit year stands for.
  static std::optional<Date> minDate(std::string_view format);

  // ---------------------------------------------------------------------------------------------
  // Components in the calendar.

  int dateInt() const;       ///< day of the month
  int monthInt() const;      ///< 1 to 12
  int yearInt() const;
  int hour() const;          ///< 0 to 23
  int minute() const;
  int weekOfMonth() const;
  int weekOfYear() const;
  int weekDay() const;       ///< 1 Sunday to 7 Saturday
  int numberOfDaysInMonth() const;
  int numberOfDaysInYear() const;
  int numberOfWeeksInMonth() const;
  int numberOfWeeksInYear() const;

  // ---------------------------------------------------------------------------------------------
  // Predicates.

  bool isToday() const;
  bool isInToday() const;  ///< the same test as isToday
  bool isYesterday() const;
  bool isTomorrow() const;
  bool isWeekend() const;
  bool isInTheFuture() const;  ///< now < receiver
  bool isInThePast() const;    ///< receiver < now
  bool isInSameDay(const Date& date) const;
  bool isInSameWeek(const Date& date) const;
  bool isInSameMonth(const Date& date) const;
  bool isInSameYear(const Date& date) const;

  // ---------------------------------------------------------------------------------------------
  // Differences.

  /// Whole units from the receiver to `between`: positive when it is later, truncated toward 0.
  int days(const Date& between) const;
  int weeks(const Date& between) const;
  int months(const Date& between) const;
  int years(const Date& between) const;
  /// Whole hours or minutes from the earlier of the two dates to the later: never negative.
  int hours(const Date& between) const;
  int minutes(const Date& between) const;
  /// Whole days from the receiver to now.
  std::optional<int> dayCount() const;

  // ---------------------------------------------------------------------------------------------
  // Derived dates.

  Date startOfDate() const;
  /// The start of the day plus 23 hours 59 minutes: 23:59:00, not 23:59:59.
  Date endOfDate() const;
  Date nextHour() const;
  Date next30Minutes() const;
  /// Midnight of the next / previous day.
  Date nextDate() const;
  Date previousDate() const;
  /// Midnight of the first / last day of the receiver's week. `startOfWeek` is the first
  /// weekday (1 Sunday to 7 Saturday); 1 means the calendar's own first weekday, which follows
  /// the user's region.
  Date startOfWeek(int startOfWeek) const;
  Date endOfWeek(int startOfWeek) const;
  /// Midnight of the first / last day of the receiver's month.
  Date firstDateOfMonth(int startOfWeek) const;
  Date lastDateOfMonth(int startOfWeek) const;
  Date nextWeekStartDate() const;
  Date previousWeekStartDate() const;
  Date nextMonthStartDate() const;
  Date previousMonthStartDate() const;
  /// The receiver plus `count` days, time of day kept.
  std::optional<Date> dateByAddingDates(int startOfWeek, int count) const;

  // ---------------------------------------------------------------------------------------------
  // Day lists.

  /// Every midnight from the day of the earlier date to the day of the later one, both included.
  /// Lists are cached for the life of the process under the two days as the medium date style
  /// writes them (with the time zone, the locale and the calendar in force); a later call for the
  /// same pair returns the same list. The reference stays valid for the life of the process.
  static const std::vector<Date>& datesBetween(const Date& startDate, const Date& endDate);
  /// The seven days of the receiver's week (the calendar's first weekday).
  const std::vector<Date>& weekDates() const;
  /// Every day of the receiver's month.
  const std::vector<Date>& monthDates() const;

 private:
  TimePoint time_{};
};

OMCORE_API std::string errorDescription(Date::DateParsingError error);

/// "2026-03-05T08:40:15.000Z": the instant in UTC, ISO 8601, for logs and test messages.
OMCORE_API std::string iso8601String(const Date& date);
OMCORE_API std::ostream& operator<<(std::ostream& stream, const Date& date);

}  // namespace omcore
