/*
 * Implements calendar arithmetic on top of ICU. A Calendar holds a shared, read-only Impl with a
 * configured ICU prototype; computations clone the prototype, work on the clone and turn ICU's
 * status into an absent or fallback result. Setters replace the Impl by an altered copy, so other
 * Calendars sharing the old one keep their settings. current() combines the time zone, the locale
 * and the process-wide preferences and caches one prototype for each combination, while
 * withIdentifier() builds one with fixed week rules and no locale. Months count from 1 at this
 * interface and from 0 inside ICU, so the conversions add or subtract one.
 */
#include "omcore/core/Calendar.h"
#include "omcore/core/internal/ICUText.h"

#include <map>
#include <mutex>
#include <tuple>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace omcore {

namespace {

using detail::fromUTF8;
using detail::toUTF8;

UDate toUDate(const Date& date) { return static_cast<UDate>(date.millisecondsSince1970()); }

// UDate is a floating-point count of milliseconds; the cast drops any fraction.
Date fromUDate(UDate value) { return Date::fromMillisecondsSince1970(static_cast<std::int64_t>(value)); }

// Hours map to UCAL_HOUR_OF_DAY, the 24-hour field, and not to UCAL_HOUR, which counts within half
// a day. A value outside the listed components gives nothing.
std::optional<UCalendarDateFields> icuField(Calendar::Component component) {
  switch (component) {
    case Calendar::Component::era:
      return UCAL_ERA;
    case Calendar::Component::year:
      return UCAL_YEAR;
    case Calendar::Component::month:
      return UCAL_MONTH;
    case Calendar::Component::day:
      return UCAL_DATE;
    case Calendar::Component::hour:
      return UCAL_HOUR_OF_DAY;
    case Calendar::Component::minute:
      return UCAL_MINUTE;
    case Calendar::Component::second:
      return UCAL_SECOND;
    case Calendar::Component::weekday:
      return UCAL_DAY_OF_WEEK;
    case Calendar::Component::weekOfMonth:
      return UCAL_WEEK_OF_MONTH;
    case Calendar::Component::weekOfYear:
      return UCAL_WEEK_OF_YEAR;
    case Calendar::Component::yearForWeekOfYear:
      return UCAL_YEAR_WOY;
    case Calendar::Component::dayOfYear:
      return UCAL_DAY_OF_YEAR;
  }
  return std::nullopt;
}

// ICU numbers the weekdays from 1 for Sunday to 7 for Saturday, so 0 and 8 are refused.
bool isWeekday(int value) { return value >= UCAL_SUNDAY && value <= UCAL_SATURDAY; }

std::mutex& preferencesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference to shared state, so callers must hold preferencesMutex() for as long as
// they use it.
Calendar::Preferences& preferences() {
  static Calendar::Preferences value;
  return value;
}

}  // namespace

// Shared between copies of a Calendar and with the cache in current(), so once it is in use
// through a `const Impl` it must not be altered.
struct Calendar::Impl {
  std::unique_ptr<icu::Calendar> prototype;
  std::optional<Locale> locale;

  Impl(std::unique_ptr<icu::Calendar> calendar, std::optional<Locale> followed)
      : prototype(std::move(calendar)), locale(std::move(followed)) {}
  // Clones the ICU calendar instead of sharing it, which gives the setters a copy they can change
  // before publishing it.
  Impl(const Impl& other) : prototype(other.prototype->clone()), locale(other.locale) {}

  // ICU calendars change their fields while they compute, so every computation works on a
  // copy; the prototype itself is only ever read.
  std::unique_ptr<icu::Calendar> at(const Date& date) const {
    std::unique_ptr<icu::Calendar> calendar(prototype->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    return calendar;
  }
  // For callers that set the time themselves or pass it along; the clone still carries whatever
  // time the prototype had.
  std::unique_ptr<icu::Calendar> fresh() const { return std::unique_ptr<icu::Calendar>(prototype->clone()); }
};

Calendar::Calendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Calendar::~Calendar() = default;
// Copying shares the Impl and clones nothing; the cost of a clone falls on the first setter or
// computation.
Calendar::Calendar(const Calendar&) = default;
Calendar& Calendar::operator=(const Calendar&) = default;
Calendar::Calendar(Calendar&&) noexcept = default;
Calendar& Calendar::operator=(Calendar&&) noexcept = default;

Calendar Calendar::current() {
  Preferences wanted = currentPreferences();
  TimeZone zone = TimeZone::current();
  Locale locale = Locale::current();

  // Making an ICU calendar reads locale data; the prototypes are kept per setting.
  using Key = std::tuple<std::string, std::string, std::string, int, int>;
  static std::mutex mutex;
  static std::map<Key, std::shared_ptr<const Impl>> prototypes;
  // Unset numbers become 0 in the key. An explicit 0 shares that entry without harm, because 0 is
  // out of range for both settings and is ignored below.
  Key key{zone.identifier(), locale.identifier(), wanted.identifier.value_or(""), wanted.firstWeekday.value_or(0),
          wanted.minimumDaysInFirstWeek.value_or(0)};
  {
    // Held only for the lookup, so that building a calendar does not block other threads. Two
    // threads may then build the same one.
    std::lock_guard lock(mutex);
    if (auto found = prototypes.find(key); found != prototypes.end()) return Calendar(found->second);
  }

  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icuLocale(locale.identifier().c_str());
  if (wanted.identifier) icuLocale.setKeywordValue("calendar", wanted.identifier->c_str(), status);
  // A calendar keyword that ICU refuses is ignored. The status must be cleared, because ICU calls
  // that receive a failed status do nothing.
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::createTimeZone(fromUTF8(zone.identifier())), icuLocale, status));
  if (U_FAILURE(status) || !calendar) {
    status = U_ZERO_ERROR;
    // Second attempt with the root locale. It needs a new time zone object because
    // createInstance() takes ownership of the one it is given.
    calendar.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(fromUTF8(zone.identifier())),
                                                 icu::Locale::getRoot(), status));
  }
  // Preferences outside the valid range are skipped here and below, which leaves the week rules of
  // the locale in force.
  if (wanted.firstWeekday && isWeekday(*wanted.firstWeekday)) {
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*wanted.firstWeekday));
  }
  if (wanted.minimumDaysInFirstWeek && *wanted.minimumDaysInFirstWeek >= 1 && *wanted.minimumDaysInFirstWeek <= 7) {
    calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(*wanted.minimumDaysInFirstWeek));
  }
  auto impl = std::make_shared<const Impl>(std::move(calendar), locale);
  std::lock_guard lock(mutex);
  // emplace() keeps an entry that is already there, so when two threads built the same calendar
  // both return the first one stored and the other is dropped.
  auto [position, inserted] = prototypes.emplace(key, impl);
  return Calendar(position->second);
}

// Affects later calls of current() only; existing Calendars keep their prototype, since the new
// values lead to another cache key.
void Calendar::setCurrentPreferences(Preferences value) {
  std::lock_guard lock(preferencesMutex());
  preferences() = std::move(value);
}

Calendar::Preferences Calendar::currentPreferences() {
  std::lock_guard lock(preferencesMutex());
  return preferences();
}

std::optional<Calendar> Calendar::withIdentifier(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // A local copy, so the keyword set next does not touch ICU's shared root locale.
  icu::Locale root = icu::Locale::getRoot();
  root.setKeywordValue("calendar", std::string(identifier).c_str(), status);
  if (U_FAILURE(status)) return std::nullopt;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
      icu::TimeZone::createTimeZone(fromUTF8(TimeZone::current().identifier())), root, status));
  // ICU falls back to the Gregorian calendar for a kind it does not know.
  if (U_FAILURE(status) || !calendar || identifier != calendar->getType()) return std::nullopt;
  // Sets the week rules explicitly so that they do not depend on locale data: weeks start on
  // Sunday, and the week containing the first day of the year is week 1.
  calendar->setFirstDayOfWeek(UCAL_SUNDAY);
  calendar->setMinimalDaysInFirstWeek(1);
  return Calendar(std::make_shared<const Impl>(std::move(calendar), std::nullopt));
}

std::string Calendar::identifier() const { return impl_->prototype->getType(); }

int Calendar::firstWeekday() const { return impl_->prototype->getFirstDayOfWeek(); }

// An invalid weekday changes nothing. Otherwise the change is made on a copy and then swapped in;
// altering the shared prototype would also change other Calendars and the cached one behind
// current().
void Calendar::setFirstWeekday(int weekday) {
  if (!isWeekday(weekday)) return;
  auto copy = std::make_shared<Impl>(*impl_);
  copy->prototype->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(weekday));
  impl_ = std::move(copy);
}

int Calendar::minimumDaysInFirstWeek() const { return impl_->prototype->getMinimalDaysInFirstWeek(); }

// Works like setFirstWeekday(). With 1, the week holding 1 January is week 1; with 4, it is week 1
// only if at least four of its days fall in the new year.
void Calendar::setMinimumDaysInFirstWeek(int days) {
  if (days < 1 || days > 7) return;
  auto copy = std::make_shared<Impl>(*impl_);
  copy->prototype->setMinimalDaysInFirstWeek(static_cast<uint8_t>(days));
  impl_ = std::move(copy);
}

TimeZone Calendar::timeZone() const {
  icu::UnicodeString id;
  impl_->prototype->getTimeZone().getID(id);
  // GMT stands in when TimeZone does not accept the ICU identifier.
  return TimeZone::fromIdentifier(toUTF8(id)).value_or(TimeZone::gmt());
}

void Calendar::setTimeZone(const TimeZone& zone) {
  auto copy = std::make_shared<Impl>(*impl_);
  // adoptTimeZone() takes ownership of the new zone, so it must not be deleted here.
  copy->prototype->adoptTimeZone(icu::TimeZone::createTimeZone(fromUTF8(zone.identifier())));
  impl_ = std::move(copy);
}

std::optional<Locale> Calendar::locale() const { return impl_->locale; }

std::string Calendar::description() const {
  // Joins the settings with bars: a Gregorian calendar with Sunday first, one minimum day and no
  // locale starts with "gregorian|1|1|" and ends with "|-".
  return identifier() + "|" + std::to_string(firstWeekday()) + "|" + std::to_string(minimumDaysInFirstWeek()) +
         "|" + timeZone().identifier() + "|" + (impl_->locale ? impl_->locale->identifier() : std::string("-"));
}

int Calendar::component(Component component, const Date& date) const {
  auto calendar = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  int value = calendar->get(*icuField(component), status);
  // ICU counts January as 0. The shift comes before the status check, so a failure still yields 0
  // and not 1.
  if (component == Component::month) value += 1;
  return U_SUCCESS(status) ? value : 0;
}

Calendar::DateComponents Calendar::dateComponents(const Date& date) const {
  auto calendar = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  auto get = [&](UCalendarDateFields field) { return calendar->get(field, status); };
  DateComponents components;
  components.era = get(UCAL_ERA);
  components.year = get(UCAL_YEAR);
  // Shifted as in component(), so that the result can be passed back to date(), which subtracts
  // the one again.
  components.month = get(UCAL_MONTH) + 1;
  components.day = get(UCAL_DATE);
  components.hour = get(UCAL_HOUR_OF_DAY);
  components.minute = get(UCAL_MINUTE);
  components.second = get(UCAL_SECOND);
  components.weekday = get(UCAL_DAY_OF_WEEK);
  components.weekOfMonth = get(UCAL_WEEK_OF_MONTH);
  components.weekOfYear = get(UCAL_WEEK_OF_YEAR);
  components.yearForWeekOfYear = get(UCAL_YEAR_WOY);
  return components;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
  auto calendar = impl_->fresh();
  // Drops the time cloned from the prototype; without this, fields the caller left out would take
  // their values from it and not from ICU's defaults. In a Gregorian calendar, giving only a year
  // of 2024 yields 1 January 2024 at midnight.
  calendar->clear();
  // ICU resolves conflicting fields by which was set last; the order goes from the largest unit
  // to the smallest so that a week given with a year-for-week wins over the plain year default.
  auto set = [&](UCalendarDateFields field, const std::optional<int>& value, int offset = 0) {
    // Absent components are not set at all, since even setting a default would count in ICU's
    // choice between conflicting fields. Values out of range carry over: month 13 is stored as 12
    // and becomes January of the next year.
    if (value) calendar->set(field, *value + offset);
  };
  set(UCAL_ERA, components.era);
  set(UCAL_YEAR, components.year);
  set(UCAL_YEAR_WOY, components.yearForWeekOfYear);
  set(UCAL_MONTH, components.month, -1);
  set(UCAL_WEEK_OF_YEAR, components.weekOfYear);
  set(UCAL_WEEK_OF_MONTH, components.weekOfMonth);
  set(UCAL_DATE, components.day);
  set(UCAL_DAY_OF_WEEK, components.weekday);
  set(UCAL_HOUR_OF_DAY, components.hour);
  set(UCAL_MINUTE, components.minute);
  set(UCAL_SECOND, components.second);
  UErrorCode status = U_ZERO_ERROR;
  UDate value = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(value);
}

// Applies the amounts from the largest unit to the smallest, and the order matters: 30 January
// 2023 plus one month and one day goes to 28 February and then 1 March, while adding the day first
// would end on 28 February. `weekday` adds days, so a day of 2 with a weekday of 3 moves the date
// by five.
std::optional<Date> Calendar::dateByAdding(const DateComponents& components, const Date& date) const {
  auto calendar = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  auto add = [&](UCalendarDateFields field, const std::optional<int>& value) {
    if (value && *value != 0) calendar->add(field, *value, status);
  };
  add(UCAL_ERA, components.era);
  add(UCAL_YEAR, components.year);
  add(UCAL_YEAR_WOY, components.yearForWeekOfYear);
  // No offset here, unlike in date(): this is a number of months to move, not the position of a
  // month.
  add(UCAL_MONTH, components.month);
  add(UCAL_WEEK_OF_YEAR, components.weekOfYear);
  add(UCAL_WEEK_OF_MONTH, components.weekOfMonth);
  add(UCAL_DATE, components.day);
  add(UCAL_DAY_OF_WEEK, components.weekday);
  add(UCAL_HOUR_OF_DAY, components.hour);
  add(UCAL_MINUTE, components.minute);
  add(UCAL_SECOND, components.second);
  if (U_FAILURE(status)) return std::nullopt;
  UDate value = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(value);
}

// Moves by calendar units, not by fixed lengths: adding a day keeps the local time even when a
// clock change makes that day 23 or 25 hours long.
std::optional<Date> Calendar::dateByAdding(Component component, int value, const Date& date) const {
  auto field = icuField(component);
  if (!field) return std::nullopt;
  auto calendar = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  if (value != 0) calendar->add(*field, value, status);
  if (U_FAILURE(status)) return std::nullopt;
  UDate result = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(result);
}

// Counts whole units, negative when `to` lies before `from`: from 10 January 12:00 to 12 January
// 11:00 is 1 day. The three components listed first have no difference and give nothing.
std::optional<int> Calendar::difference(Component component, const Date& from, const Date& to) const {
  switch (component) {
    case Component::weekday:
    case Component::yearForWeekOfYear:
    case Component::dayOfYear:
      return std::nullopt;
    default:
      break;
  }
  auto calendar = impl_->at(from);
  UErrorCode status = U_ZERO_ERROR;
  // fieldDifference() moves the calendar forward as it counts, which is one more reason to work on
  // a clone.
  int value = calendar->fieldDifference(toUDate(to), *icuField(component), status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

Date Calendar::startOfDay(const Date& date) const {
  auto calendar = impl_->at(date);
  calendar->set(UCAL_HOUR_OF_DAY, 0);
  calendar->set(UCAL_MINUTE, 0);
  calendar->set(UCAL_SECOND, 0);
  // Has to be cleared too, or two dates on the same day could give starts that differ by a
  // fraction of a second.
  calendar->set(UCAL_MILLISECOND, 0);
  UErrorCode status = U_ZERO_ERROR;
  UDate value = calendar->getTime(status);
  return U_SUCCESS(status) ? fromUDate(value) : date;
}

bool Calendar::isDateInToday(const Date& date) const { return isDate(date, Date::now(), Component::day); }

bool Calendar::isDateInYesterday(const Date& date) const {
  // Steps back by a calendar day and not by 24 hours: at 23:30 on a 25-hour day, 24 hours earlier
  // is 00:30 of the same day.
  auto yesterday = dateByAdding(Component::day, -1, Date::now());
  return yesterday && isDate(date, *yesterday, Component::day);
}

bool Calendar::isDateInTomorrow(const Date& date) const {
  auto tomorrow = dateByAdding(Component::day, 1, Date::now());
  return tomorrow && isDate(date, *tomorrow, Component::day);
}

bool Calendar::isDateInWeekend(const Date& date) const {
  UErrorCode status = U_ZERO_ERROR;
  auto calendar = impl_->fresh();
  // Weekend days come from the locale data behind the ICU calendar; changing the first weekday
  // does not move them.
  bool weekend = calendar->isWeekend(toUDate(date), status);
  return U_SUCCESS(status) && weekend;
}

// Compares the fields from the era down to the wanted unit, so 5 March 2023 and 5 March 2024 are
// not the same day. Both dates are read in this calendar's time zone.
bool Calendar::isDate(const Date& date, const Date& sameAs, Component granularity) const {
  auto first = impl_->at(date);
  auto second = impl_->at(sameAs);
  UErrorCode status = U_ZERO_ERROR;
  auto same = [&](std::initializer_list<UCalendarDateFields> fields) -> bool {
    for (UCalendarDateFields field : fields) {
      if (first->get(field, status) != second->get(field, status)) return false;
    }
    return U_SUCCESS(status) != 0;
  };
  switch (granularity) {
    case Component::era:
      return same({UCAL_ERA});
    case Component::year:
      return same({UCAL_ERA, UCAL_YEAR});
    case Component::month:
      // The leap-month flag separates a month from its leap repetition, which has the same number
      // in calendars such as the Chinese one.
      return same({UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_IS_LEAP_MONTH});
    // Using the week-based year keeps a week whole across New Year: with Sunday as first weekday,
    // 31 December 2024 and 1 January 2025 match although their years differ. A week that spans two
    // months also counts as one.
    case Component::weekOfMonth:
    case Component::weekOfYear:
    case Component::yearForWeekOfYear:
      // A week is named by its week-based year and its number in that year.
      return same({UCAL_YEAR_WOY, UCAL_WEEK_OF_YEAR});
    // `weekday` asks for the same date and not merely the same day name, so two different Mondays
    // do not match.
    case Component::day:
    case Component::weekday:
    case Component::dayOfYear:
      return same({UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_IS_LEAP_MONTH, UCAL_DATE});
    case Component::hour:
      return same({UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_IS_LEAP_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY});
    case Component::minute:
      return same({UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_IS_LEAP_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE});
    case Component::second:
      return same({UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_IS_LEAP_MONTH, UCAL_DATE, UCAL_HOUR_OF_DAY, UCAL_MINUTE,
                   UCAL_SECOND});
  }
  return false;
}

// Answers only the pairs listed here; any other combination gives nothing. The date selects which
// month or year is measured.
std::optional<Calendar::Range> Calendar::range(Component smaller, Component larger, const Date& date) const {
  UCalendarDateFields field;
  int offset = 0;
  if (smaller == Component::day && larger == Component::month) {
    field = UCAL_DATE;
  } else if (smaller == Component::day && larger == Component::year) {
    field = UCAL_DAY_OF_YEAR;
  } else if (smaller == Component::weekOfMonth && larger == Component::month) {
    field = UCAL_WEEK_OF_MONTH;
  } else if (smaller == Component::weekOfYear && larger == Component::year) {
    field = UCAL_WEEK_OF_YEAR;
  } else if (smaller == Component::month && larger == Component::year) {
    field = UCAL_MONTH;
    offset = 1;
  } else if (smaller == Component::hour && larger == Component::day) {
    field = UCAL_HOUR_OF_DAY;
  } else {
    return std::nullopt;
  }
  auto calendar = impl_->at(date);
  UErrorCode status = U_ZERO_ERROR;
  // The actual limits, unlike ICU's general ones, depend on the date: for days in a month,
  // February 2024 ends at 29 and February 2023 at 28.
  int lowest = calendar->getActualMinimum(field, status);
  int highest = calendar->getActualMaximum(field, status);
  if (U_FAILURE(status)) return std::nullopt;
  // The upper bound is one past the last value: days in February 2024 give 1 and 30. Gregorian
  // months run from 0 to 11 in ICU and give 1 and 13 after the offset.
  return Range{lowest + offset, highest + offset + 1};
}

}  // namespace omcore
