/*
 * Turns a millisecond instant into text, calendar fields, differences, neighbouring dates and day
 * lists, and reads it back from text. Formatting goes through a process-wide cache that builds a
 * formatter on first use of a pattern or style pair in a given zone and locale; parsing builds its
 * own strict one instead. Calendar work asks for the current calendar on each call, and a weekday
 * argument other than 1 swaps in a calendar with another week start. The host clock, the formatter
 * cache, the ordinal formatters and the day lists are shared between threads, each behind its own
 * mutex.
 */
#include "omcore/core/Date.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <map>
#include <mutex>
#include <tuple>

#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include "omcore/core/Calendar.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {

namespace {

// ---------------------------------------------------------------------------------------------
// The clock behind now().

std::mutex& clockMutex() {
  // A function-local static is built on first use, and the language makes that thread-safe, so the
  // clock can be set even while other globals are still being initialised.
  static std::mutex mutex;
  return mutex;
}

// Read or write the result only while holding clockMutex(). An empty function means that the
// system clock is in use.
std::function<Date()>& hostClock() {
  static std::function<Date()> clock;
  return clock;
}

// ---------------------------------------------------------------------------------------------
// The formatter cache, keyed by the real pattern (or styles), zone and locale.

struct FormatterKey {
  // Keeps the two kinds of key apart. A pattern key leaves both styles at 0 and a style key leaves
  // the pattern empty, so without this flag an empty pattern could match a style pair whose values
  // are 0.
  bool styled = false;
  std::string pattern;
  int dateStyle = 0;
  int timeStyle = 0;
  std::string timeZone;
  std::string locale;

  // Compares field by field in the order listed. A new setting that affects the formatter must be
  // added to both tuples, or two different formatters would share one entry.
  friend bool operator<(const FormatterKey& a, const FormatterKey& b) {
    return std::tie(a.styled, a.pattern, a.dateStyle, a.timeStyle, a.timeZone, a.locale) <
           std::tie(b.styled, b.pattern, b.dateStyle, b.timeStyle, b.timeZone, b.locale);
  }
};

std::mutex& formatterMutex() {
  static std::mutex mutex;
  return mutex;
}

// Touch the map only while holding formatterMutex(). Entries are not removed, so each distinct
// combination of pattern or styles, zone and locale keeps its formatter.
std::map<FormatterKey, std::shared_ptr<const DateFormatter>>& cachedDateFormatters() {
  static std::map<FormatterKey, std::shared_ptr<const DateFormatter>> cache;
  return cache;
}

// Finds or builds the formatter in one locked step, so two threads asking for the same new key get
// the same object. The configure callback runs under that lock and must not ask for a cached
// formatter itself, because the mutex is not recursive. If it throws, nothing is stored and the
// next call starts again.
template <class Configure>
std::shared_ptr<const DateFormatter> cachedOrMade(const FormatterKey& key, Configure configure) {
  std::lock_guard lock(formatterMutex());
  auto& cache = cachedDateFormatters();
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  auto formatter = std::make_shared<DateFormatter>();
  configure(*formatter);
  // Set here rather than in the callbacks, so that both kinds of cached formatter are lenient.
  // This must happen before the formatter is stored, since from then on other threads may be using
  // it.
  formatter->setLenient(true);
  cache.emplace(key, formatter);
  return formatter;
}

// Zone and locale are read on each call and become part of the key, so after a change of settings
// the next call picks another formatter instead of one with the old settings.
std::shared_ptr<const DateFormatter> localFormatter(std::string_view pattern) {
  return Date::cachedFormatter(pattern, TimeZone::current(), Locale::current());
}

std::shared_ptr<const DateFormatter> localFormatter(DateFormatter::Style dateStyle, DateFormatter::Style timeStyle) {
  return Date::cachedFormatter(dateStyle, timeStyle, TimeZone::current(), Locale::current());
}

// ---------------------------------------------------------------------------------------------
// Ordinal numbers, one formatter per locale. ICU number formatters are not safe to share
// between threads, so each is used under the lock.

std::string ordinal(int number, const Locale& locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::RuleBasedNumberFormat>> formatters;
  std::lock_guard lock(mutex);
  // Indexing creates an empty entry for a new locale. If construction fails below, the entry stays
  // empty and the next call for that locale tries again.
  auto& formatter = formatters[locale.identifier()];
  if (!formatter) {
    UErrorCode status = U_ZERO_ERROR;
    formatter = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL, icu::Locale(locale.identifier().c_str()),
                                                             status);
    // Without ordinal rules the plain digits are returned, so 22 gives "22" rather than "22nd".
    if (U_FAILURE(status)) {
      formatter.reset();
      return std::to_string(number);
    }
  }
  icu::UnicodeString text;
  // The cast selects the 32-bit overload explicitly; ICU also offers 64-bit and double versions of
  // format.
  formatter->format(static_cast<int32_t>(number), text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

// ---------------------------------------------------------------------------------------------

int lowerCaseYCount(std::string_view format) {
  // Counts over the whole text, not per run of letters: "dd/MM/yy" gives 2 and "dd/MM/yyyy" gives
  // 4.
  return static_cast<int>(std::count(format.begin(), format.end(), 'y'));
}

int anyCaseYCount(std::string_view format) {
  return static_cast<int>(std::count_if(format.begin(), format.end(), [](char c) { return c == 'y' || c == 'Y'; }));
}

// 1 January, 00:00, of (this year − 79) in the current calendar.
std::optional<Date> twoDigitYearStart() {
  // The result moves with now(), including a clock set by the host. In 2026 it is 1 January 1947,
  // so as the start of a hundred-year window it makes "47" mean 1947 and "46" mean 2046.
  Calendar calendar = Calendar::current();
  int year = calendar.component(Calendar::Component::year, Date::now());
  Calendar::DateComponents components;
  components.year = year - 79;
  components.month = 1;
  components.day = 1;
  components.hour = 0;
  components.minute = 0;
  components.second = 0;
  return calendar.date(components);
}

// The calendar of the week and month operations: the current one for first weekday 1, else a new
// calendar of the same kind starting its weeks on the given day.
Calendar workingCalendar(int startOfWeek) {
  Calendar current = Calendar::current();
  if (startOfWeek == 1) return current;
  std::optional<Calendar> calendar = Calendar::withIdentifier(current.identifier());
  // If no calendar can be made for the identifier, the current one is used and the requested first
  // weekday has no effect.
  if (!calendar) return current;
  calendar->setFirstWeekday(startOfWeek);
  return *calendar;
}

// Falls back on the unchanged date when the calendar has no answer, so the derived-date methods
// can return a plain Date. Callers cannot tell that case from a step of zero.
Date add(const Calendar& calendar, Calendar::Component component, int value, const Date& date) {
  return calendar.dateByAdding(component, value, date).value_or(date);
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// The value.

Date::Date(std::chrono::system_clock::time_point time) noexcept
    : time_(std::chrono::floor<std::chrono::milliseconds>(time)) {}

Date::operator std::chrono::system_clock::time_point() const noexcept {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(time_);
}

Date Date::now() {
  {
    std::lock_guard lock(clockMutex());
    // The host clock runs while the mutex is held, so it must not call now() or setClock() itself.
    // In return, once setClock() has come back, no thread is still inside the previous clock.
    if (hostClock()) return hostClock()();
  }
  return Date(std::chrono::system_clock::now());
}

void Date::setClock(std::function<Date()> clock) {
  std::lock_guard lock(clockMutex());
  hostClock() = std::move(clock);
}

// Rounds to the nearest millisecond with halves away from zero: 0.0625 s is 62.5 ms and becomes
// 63, and -0.0625 s becomes -63. The constructor from a system time point cuts toward the past
// instead, so 62.5 ms becomes 62 there. The value must be finite and fit a 64-bit millisecond
// count, because llround gives no defined result otherwise.
Date Date::fromTimeIntervalSince1970(double seconds) noexcept {
  return fromMillisecondsSince1970(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
}

// Adds elapsed time and does not consult the calendar. Adding 86400 seconds can therefore land on
// a different wall-clock time when daylight saving changes in between; use the calendar-based
// methods to step by days.
Date Date::addingTimeInterval(double seconds) const noexcept {
  return *this + std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

// -----------------------------------------------------------------------------------------------
// Formatting.

std::shared_ptr<const DateFormatter> Date::cachedFormatter(std::string_view format, const TimeZone& timeZone,
                                                           const Locale& locale) {
  FormatterKey key{false, std::string(format), 0, 0, timeZone.identifier(), locale.identifier()};
  // Capturing by reference is enough, because the callback runs, if at all, before cachedOrMade
  // returns. On a cache hit it does not run.
  return cachedOrMade(key, [&](DateFormatter& formatter) {
    formatter.setDateFormat(format);
    formatter.setTimeZone(timeZone);
    formatter.setLocale(locale);
  });
}

std::shared_ptr<const DateFormatter> Date::cachedFormatter(DateFormatter::Style dateStyle,
                                                           DateFormatter::Style timeStyle, const TimeZone& timeZone,
                                                           const Locale& locale) {
  FormatterKey key{true, {}, static_cast<int>(dateStyle), static_cast<int>(timeStyle), timeZone.identifier(),
                   locale.identifier()};
  return cachedOrMade(key, [&](DateFormatter& formatter) {
    formatter.setDateStyle(dateStyle);
    formatter.setTimeStyle(timeStyle);
    formatter.setTimeZone(timeZone);
    formatter.setLocale(locale);
  });
}

std::string Date::toString(std::string_view dateFormat) const { return localFormatter(dateFormat)->string(*this); }

std::string Date::toString(DateStyle style) const {
  using Style = DateFormatter::Style;
  switch (style) {
    case DateStyle::full:
      return localFormatter(Style::full, Style::full)->string(*this);
    case DateStyle::medium:
      return localFormatter(Style::medium, Style::medium)->string(*this);
    case DateStyle::short_:
      return localFormatter(Style::short_, Style::short_)->string(*this);
    case DateStyle::veryShort:
      return localFormatter(Style::medium, Style::none)->string(*this);
    case DateStyle::dateOnly:
      return localFormatter("dd")->string(*this);
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new style is not handled.
  return {};
}

std::string Date::time(TimeStyle style) const {
  using Style = DateFormatter::Style;
  switch (style) {
    case TimeStyle::full:
      return localFormatter(Style::none, Style::full)->string(*this);
    case TimeStyle::medium:
      return localFormatter(Style::none, Style::medium)->string(*this);
    case TimeStyle::short_:
      return localFormatter(Style::none, Style::short_)->string(*this);
    case TimeStyle::hourOnly:
      // In English, 15:05 reads "3 PM" here and "03:05 PM" with the pattern below.
      return localFormatter("h a")->string(*this);
    case TimeStyle::hourAndMinute:
      return localFormatter("hh:mm a")->string(*this);
  }
  return {};
}

std::string Date::monthName(MonthNameStyle style) const {
  return localFormatter(style == MonthNameStyle::full ? "MMMM" : "MMM")->string(*this);
}

std::string Date::dayName(DayNameStyle style) const {
  switch (style) {
    case DayNameStyle::full:
      return localFormatter("EEEE")->string(*this);
    case DayNameStyle::medium:
      return localFormatter("EEE")->string(*this);
    case DayNameStyle::short_:
      // The one-letter form is not unique: in English, Tuesday and Thursday are both "T".
      return localFormatter("EEEEE")->string(*this);
    case DayNameStyle::ordinal:
      // The only style here that gives a number from the month instead of a weekday name. It takes
      // the day from the current calendar and does not pass through the formatter cache.
      return ordinal(dateInt(), Locale::current());
  }
  return {};
}

// Zone and locale are fixed, so the text does not follow the user's settings. The default Date
// gives "01-01-1970 Thursday 12:00:00 AM", as "hh" writes midnight as 12.
std::string Date::gmtTime() const {
  return cachedFormatter("dd-MM-yyyy EEEE hh:mm:ss a", TimeZone::gmt(), Locale("en"))->string(*this);
}

// -----------------------------------------------------------------------------------------------
// Parsing.

Date Date::from(std::string_view string, std::string_view format) {
  // A formatter of its own is needed: the cached ones are lenient and shared as const, while this
  // one must be strict and may carry a two-digit year window.
  DateFormatter formatter;
  formatter.setLocale(Locale("en"));
  // Only a count of exactly two sets the window, so "yyyy" leaves the formatter's default in
  // place.
  if (lowerCaseYCount(format) == 2) formatter.setTwoDigitStartDate(twoDigitYearStart());
  formatter.setDateFormat(format);
  std::optional<Date> date = formatter.date(string);
  if (!date) throw Error(DateParsingError::invalidDateFormat);
  return *date;
}

std::optional<Date> Date::minDate(std::string_view format) {
  // Upper-case letters count here but not in from(), so "dd/MM/YY" gets a minimum date although
  // from() sets no window for it.
  if (anyCaseYCount(format) != 2) return std::nullopt;
  return twoDigitYearStart();
}

// -----------------------------------------------------------------------------------------------
// Components.

int Date::dateInt() const { return Calendar::current().component(Calendar::Component::day, *this); }
int Date::monthInt() const { return Calendar::current().component(Calendar::Component::month, *this); }
int Date::yearInt() const { return Calendar::current().component(Calendar::Component::year, *this); }
int Date::hour() const { return Calendar::current().component(Calendar::Component::hour, *this); }
int Date::minute() const { return Calendar::current().component(Calendar::Component::minute, *this); }
int Date::weekOfMonth() const { return Calendar::current().component(Calendar::Component::weekOfMonth, *this); }
int Date::weekOfYear() const { return Calendar::current().component(Calendar::Component::weekOfYear, *this); }
int Date::weekDay() const { return Calendar::current().component(Calendar::Component::weekday, *this); }

// Asks how many of the smaller unit the calendar places in the larger unit that holds this date,
// as do the three methods below. A result of 0 means that the calendar gave no range, so check for
// it before dividing.
int Date::numberOfDaysInMonth() const {
  auto range = Calendar::current().range(Calendar::Component::day, Calendar::Component::month, *this);
  return range ? range->count() : 0;
}

int Date::numberOfDaysInYear() const {
  auto range = Calendar::current().range(Calendar::Component::day, Calendar::Component::year, *this);
  return range ? range->count() : 0;
}

int Date::numberOfWeeksInMonth() const {
  auto range = Calendar::current().range(Calendar::Component::weekOfMonth, Calendar::Component::month, *this);
  return range ? range->count() : 0;
}

int Date::numberOfWeeksInYear() const {
  auto range = Calendar::current().range(Calendar::Component::weekOfYear, Calendar::Component::year, *this);
  return range ? range->count() : 0;
}

// -----------------------------------------------------------------------------------------------
// Predicates.

bool Date::isToday() const { return Calendar::current().isDateInToday(*this); }
bool Date::isInToday() const { return isToday(); }
bool Date::isYesterday() const { return Calendar::current().isDateInYesterday(*this); }
bool Date::isTomorrow() const { return Calendar::current().isDateInTomorrow(*this); }
bool Date::isWeekend() const { return Calendar::current().isDateInWeekend(*this); }
// Both comparisons are strict, so an instant equal to now is neither in the future nor in the
// past. Each call reads the clock again, so two calls in a row may see different moments.
bool Date::isInTheFuture() const { return now() < *this; }
bool Date::isInThePast() const { return *this < now(); }

bool Date::isInSameDay(const Date& date) const {
  return Calendar::current().isDate(*this, date, Calendar::Component::day);
}
bool Date::isInSameWeek(const Date& date) const {
  return Calendar::current().isDate(*this, date, Calendar::Component::weekOfYear);
}
bool Date::isInSameMonth(const Date& date) const {
  return Calendar::current().isDate(*this, date, Calendar::Component::month);
}
bool Date::isInSameYear(const Date& date) const {
  return Calendar::current().isDate(*this, date, Calendar::Component::year);
}

// -----------------------------------------------------------------------------------------------
// Differences.

int Date::days(const Date& between) const {
  // Counts whole elapsed days, not midnights passed: Monday 23:00 to Tuesday 01:00 gives 0. The
  // methods of this group also return 0 when the calendar has no answer.
  return Calendar::current().difference(Calendar::Component::day, *this, between).value_or(0);
}
int Date::weeks(const Date& between) const {
  return Calendar::current().difference(Calendar::Component::weekOfMonth, *this, between).value_or(0);
}
int Date::months(const Date& between) const {
  return Calendar::current().difference(Calendar::Component::month, *this, between).value_or(0);
}
int Date::years(const Date& between) const {
  return Calendar::current().difference(Calendar::Component::year, *this, between).value_or(0);
}

int Date::hours(const Date& between) const {
  // Sorting the two first is what keeps the result from going negative: 10:00 and 08:30 give 1
  // from either side. The pair holds references to the two dates, which outlive this call.
  auto [earlier, later] = std::minmax(*this, between);
  return Calendar::current().difference(Calendar::Component::hour, earlier, later).value_or(0);
}

int Date::minutes(const Date& between) const {
  auto [earlier, later] = std::minmax(*this, between);
  return Calendar::current().difference(Calendar::Component::minute, earlier, later).value_or(0);
}

// Unlike days(), this hands on a missing answer as an empty optional. The count is positive for
// past dates and negative for dates a day or more ahead.
std::optional<int> Date::dayCount() const {
  return Calendar::current().difference(Calendar::Component::day, *this, now());
}

// -----------------------------------------------------------------------------------------------
// Derived dates.

Date Date::startOfDate() const { return Calendar::current().startOfDay(*this); }

Date Date::endOfDate() const {
  Calendar calendar = Calendar::current();
  Calendar::DateComponents components;
  components.hour = 23;
  components.minute = 59;
  components.second = 0;
  Date start = calendar.startOfDay(*this);
  // Falls back on midnight if the addition fails. The result is not the last instant of the day,
  // so on a 24-hour day 23:59:30 compares later than it.
  return calendar.dateByAdding(components, start).value_or(start);
}

// Steps by a full hour and does not round to the hour: 14:20 gives 15:20.
Date Date::nextHour() const { return add(Calendar::current(), Calendar::Component::hour, 1, *this); }
Date Date::next30Minutes() const { return add(Calendar::current(), Calendar::Component::minute, 30, *this); }

// Goes to midnight first and then steps one calendar day. Adding 24 hours instead would miss
// midnight on days when daylight saving changes.
Date Date::nextDate() const {
  Calendar calendar = Calendar::current();
  return add(calendar, Calendar::Component::day, 1, calendar.startOfDay(*this));
}

Date Date::previousDate() const {
  Calendar calendar = Calendar::current();
  return add(calendar, Calendar::Component::day, -1, calendar.startOfDay(*this));
}

Date Date::startOfWeek(int startOfWeek) const {
  Calendar calendar = workingCalendar(startOfWeek);
  Calendar::DateComponents components;
  // The year must be the one the week belongs to, not the calendar year. 31 December 2024 lies in
  // week 1 of 2025 under ISO rules; pairing week 1 with 2024 would lead back to January 2024.
  components.yearForWeekOfYear = calendar.component(Calendar::Component::yearForWeekOfYear, *this);
  components.weekOfYear = calendar.component(Calendar::Component::weekOfYear, *this);
  std::optional<Date> first = calendar.date(components);
  // If the week cannot be turned into a date, the start of the receiver's own day stands in for
  // it.
  return first ? add(calendar, Calendar::Component::day, 0, *first) : calendar.startOfDay(*this);
}

Date Date::endOfWeek(int startOfWeek) const {
  // The parameter hides the method of the same name, so the call needs "this->" to compile.
  return add(workingCalendar(startOfWeek), Calendar::Component::day, 6, this->startOfWeek(startOfWeek));
}

Date Date::firstDateOfMonth(int startOfWeek) const {
  Calendar calendar = workingCalendar(startOfWeek);
  Date start = calendar.startOfDay(*this);
  // Day and time are left unset, so the date resolves to midnight on the first of the month. The
  // weekday argument only chooses the calendar object; the month itself does not depend on where
  // weeks start.
  Calendar::DateComponents components;
  components.year = calendar.component(Calendar::Component::year, start);
  components.month = calendar.component(Calendar::Component::month, start);
  return calendar.date(components).value_or(start);
}

Date Date::lastDateOfMonth(int startOfWeek) const {
  Calendar calendar = workingCalendar(startOfWeek);
  // Starting from the first keeps the month step exact, since every month has a first day while 31
  // January plus one month has no matching date. For February 2024 the path is 1 February, 1
  // March, then one day back to 29 February.
  Date first = firstDateOfMonth(1);
  Calendar::DateComponents components;
  components.month = 1;
  components.day = -1;
  return calendar.dateByAdding(components, first).value_or(first);
}

// With weeks starting on Monday, Wednesday 4 March 2026 goes back to 2 March and then on to 9
// March. The previous-week method below takes the same path and ends on 23 February.
Date Date::nextWeekStartDate() const {
  return add(Calendar::current(), Calendar::Component::day, 7, startOfDate().startOfWeek(1));
}

Date Date::previousWeekStartDate() const {
  return add(Calendar::current(), Calendar::Component::day, -7, startOfDate().startOfWeek(1));
}

// The step is taken from the first of the month, so it needs no adjustment for month length: 15
// March gives 1 April here and 1 February in the method below.
Date Date::nextMonthStartDate() const {
  return add(Calendar::current(), Calendar::Component::month, 1, startOfDate().firstDateOfMonth(1));
}

Date Date::previousMonthStartDate() const {
  return add(Calendar::current(), Calendar::Component::month, -1, startOfDate().firstDateOfMonth(1));
}

// Returns the calendar's optional as it is, so here the caller does see a failed addition. A
// negative count goes back.
std::optional<Date> Date::dateByAddingDates(int startOfWeek, int count) const {
  return workingCalendar(startOfWeek).dateByAdding(Calendar::Component::day, count, *this);
}

// -----------------------------------------------------------------------------------------------
// Day lists.

const std::vector<Date>& Date::datesBetween(const Date& startDate, const Date& endDate) {
  // A node-based map: a list, once stored, stays where it is for the life of the process, so the
  // references handed out stay valid.
  static std::mutex mutex;
  static std::map<std::string, std::vector<Date>> cachedDatesArray;

  Calendar calendar = Calendar::current();
  // The medium date leaves out the time, so instants on the same two days share one list. The
  // order of the arguments stays in the key: swapped dates get an entry of their own with equal
  // contents.
  auto medium = localFormatter(DateFormatter::Style::medium, DateFormatter::Style::none);
  // The two days as the medium style writes them, with what decides where days begin.
  std::string key = calendar.description() + "|" + Locale::current().identifier() + "|" + medium->string(startDate) +
                    " " + medium->string(endDate);
  {
    // Held only for the lookup. The list is built without the lock, so a long range does not block
    // other callers.
    std::lock_guard lock(mutex);
    if (auto found = cachedDatesArray.find(key); found != cachedDatesArray.end()) return found->second;
  }

  auto [earlier, later] = std::minmax(startDate, endDate);
  Date day = calendar.startOfDay(earlier);
  Date last = calendar.startOfDay(later);
  std::vector<Date> dates;
  // Both ends are included: 3 March to 5 March gives three entries, and two instants on one day
  // give one.
  while (day <= last) {
    dates.push_back(day);
    std::optional<Date> next = calendar.dateByAdding(Calendar::Component::day, 1, day);
    // Ends the loop if the calendar fails or does not move forward; otherwise the list would grow
    // without end.
    if (!next || *next <= day) break;
    day = *next;
  }

  std::lock_guard lock(mutex);
  // Another thread may have stored the same key in the meantime. In that case emplace keeps the
  // first list and this one is dropped, so both callers get a reference to the same vector.
  return cachedDatesArray.emplace(std::move(key), std::move(dates)).first->second;
}

const std::vector<Date>& Date::weekDates() const { return datesBetween(startOfWeek(1), endOfWeek(1)); }

const std::vector<Date>& Date::monthDates() const {
  Date first = firstDateOfMonth(1);
  Calendar::DateComponents components;
  components.month = 1;
  components.day = -1;
  // Takes one month forward and one day back from the first, as lastDateOfMonth does, so February
  // 2024 gives 29 entries.
  return datesBetween(first, Calendar::current().dateByAdding(components, first).value_or(first));
}

std::string iso8601String(const Date& date) {
  using namespace std::chrono;
  auto time = date.timePoint();
  // Rounds down rather than toward zero, so the time of day is not negative before 1970. One
  // millisecond before the epoch falls on 1969-12-31 with 86399999 ms left and prints as
  // 23:59:59.999.
  auto day = floor<days>(time);
  year_month_day ymd{day};
  auto rest = time - day;
  auto h = duration_cast<hours>(rest);
  auto m = duration_cast<minutes>(rest - h);
  auto s = duration_cast<seconds>(rest - h - m);
  // What remains after the larger units are taken off in turn. For 31215000 ms that is 8 hours, 40
  // minutes, 15 seconds and 0 ms.
  auto ms = rest - h - m - s;
  // With a four-digit year the text takes 24 characters and a terminator, so there is room for
  // longer years; snprintf does not write past the size it is given.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(h.count()),
                static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<int>(ms.count()));
  return buffer;
}

// Streams the UTC text, so the output does not depend on the zone or locale in force.
std::ostream& operator<<(std::ostream& stream, const Date& date) { return stream << iso8601String(date); }

std::string errorDescription(Date::DateParsingError error) {
  return std::string("Date.DateParsingError.") + caseName(error);
}

}  // namespace omcore
