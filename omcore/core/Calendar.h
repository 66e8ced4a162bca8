#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/Date.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Locale.h"
#include "omcore/core/TimeZone.h"

namespace omcore {

/// A calendar: a kind ("gregorian", "buddhist", "japanese", "islamic", "hebrew", ... as ICU
/// names them), a first weekday, a minimum number of days in the first week, a time zone and,
/// for the current calendar, the locale it follows. Arithmetic, components and week layouts are
/// ICU's. A plain value: copies are independent; a calendar may be used from several threads.
///
/// `current()` stands in for the device's current calendar: the kind, first weekday and week
/// rule of the current locale (unless the host overrides them with `setCurrentPreferences`), in
/// the current time zone.
class OMCORE_API Calendar {
 public:
  enum class Component {
    era,
    year,
    month,
    day,
    hour,
    minute,
    second,
    weekday,
    weekOfMonth,
    weekOfYear,
    yearForWeekOfYear,
    dayOfYear,
  };

  /// Components for building and adding dates; absent ones take no part. Months are 1 to 12,
  /// weekdays 1 (Sunday) to 7 (Saturday).
  struct DateComponents {
    std::optional<int> era;
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> weekday;
    std::optional<int> weekOfMonth;
    std::optional<int> weekOfYear;
    std::optional<int> yearForWeekOfYear;

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
  };

  /// A half-open range of component values [lowerBound, upperBound).
  struct Range {
    int lowerBound = 0;
    int upperBound = 0;
    int count() const noexcept { return upperBound - lowerBound; }
    friend bool operator==(const Range&, const Range&) = default;
  };

  /// What the host may override of the current calendar; absent fields follow the locale.
  struct Preferences {
    std::optional<std::string> identifier;
    std::optional<int> firstWeekday;            ///< 1 Sunday to 7 Saturday
    std::optional<int> minimumDaysInFirstWeek;  ///< 1 to 7

    friend bool operator==(const Preferences&, const Preferences&) = default;
  };

  /// The device's current calendar.
  static Calendar current();
  static void setCurrentPreferences(Preferences preferences);
  static Preferences currentPreferences();

  /// A new calendar of the given kind with no locale: first weekday 1 (Sunday), one day in the
  /// first week, the current time zone. An unknown kind gives nothing.
  static std::optional<Calendar> withIdentifier(std::string_view identifier);

  ~Calendar();
  Calendar(const Calendar&);
  Calendar& operator=(const Calendar&);
  Calendar(Calendar&&) noexcept;
  Calendar& operator=(Calendar&&) noexcept;

  std::string identifier() const;
  int firstWeekday() const;
  void setFirstWeekday(int weekday);
  int minimumDaysInFirstWeek() const;
  void setMinimumDaysInFirstWeek(int days);
  TimeZone timeZone() const;
  void setTimeZone(const TimeZone& zone);
  /// The locale the calendar follows; nothing for a calendar made with `withIdentifier`.
  std::optional<Locale> locale() const;

  /// A text that is equal for two calendars exactly when they compute alike (kind, first
  /// weekday, minimum days, time zone, locale); for cache keys.
  std::string description() const;

  int component(Component component, const Date& date) const;
  DateComponents dateComponents(const Date& date) const;
  /// The date the components name, the missing ones taking their lowest values (midnight of the
  /// first day when only a year and a month are given; the first weekday when only a week is).
  std::optional<Date> date(const DateComponents& components) const;
  /// Adds the components, largest first, without wrapping: a unit that overflows carries into the
  /// larger ones. Hours, minutes and seconds are elapsed time; days and larger keep the wall-clock
  /// time where the time zone allows.
  std::optional<Date> dateByAdding(const DateComponents& components, const Date& date) const;
  std::optional<Date> dateByAdding(Component component, int value, const Date& date) const;
  /// The whole units of `component` from `from` to `to`, truncated toward zero; supported for
  /// era to second, weekOfMonth and weekOfYear (both count weeks).
  std::optional<int> difference(Component component, const Date& from, const Date& to) const;

  Date startOfDay(const Date& date) const;
  bool isDateInToday(const Date& date) const;
  bool isDateInYesterday(const Date& date) const;
  bool isDateInTomorrow(const Date& date) const;
  bool isDateInWeekend(const Date& date) const;
  /// Whether the two dates lie in the same unit (day, weekOfYear / weekOfMonth, month, year,
  /// hour, minute), with the calendar's first weekday for weeks.
  bool isDate(const Date& date, const Date& sameAs, Component granularity) const;

  /// The range of values of `smaller` within the `larger` unit holding `date`: day in month or
  /// year, weekOfMonth in month, weekOfYear in year, month in year, hour in day. Nothing for
  /// other pairs.
  std::optional<Range> range(Component smaller, Component larger, const Date& date) const;

 private:
  struct Impl;
  explicit Calendar(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

}  // namespace omcore
