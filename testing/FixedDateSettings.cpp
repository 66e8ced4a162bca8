/*
 * Replaces the process-wide clock, time zone, locale and calendar preferences, and clears them on
 * destruction. The object stores nothing itself, so when two overlap, the first to end resets the
 * settings for both. Local dates follow the settings in force, while UTC dates depend on none of
 * them.
 */
#include "testing/FixedDateSettings.h"

#include <chrono>
#include <memory>
#include <stdexcept>

namespace omcore::testing {

FixedDateSettings::FixedDateSettings(std::string_view timeZone, std::string_view locale, Date now,
                                     Calendar::Preferences preferences) {
  setTimeZone(timeZone);
  setLocale(locale);
  setPreferences(std::move(preferences));
  setNow(now);
}

FixedDateSettings::~FixedDateSettings() {
  Date::setClock(nullptr);
  TimeZone::setCurrent(std::nullopt);
  Locale::setCurrent(std::nullopt);
  Calendar::setCurrentPreferences({});
}

void FixedDateSettings::setTimeZone(std::string_view timeZone) {
  auto zone = TimeZone::fromIdentifier(timeZone);
  // The constructor sets the zone first, so an unknown identifier throws before anything has
  // changed; the destructor would not run then.
  if (!zone) throw std::invalid_argument("unknown time zone " + std::string(timeZone));
  TimeZone::setCurrent(*zone);
}

void FixedDateSettings::setLocale(std::string_view locale) { Locale::setCurrent(Locale(locale)); }

void FixedDateSettings::setNow(Date now) {
  auto value = std::make_shared<Date>(now);
  // The lambda shares ownership of the value, which therefore outlives this call and keeps time
  // frozen.
  Date::setClock([value] { return *value; });
}

void FixedDateSettings::setPreferences(Calendar::Preferences preferences) {
  Calendar::setCurrentPreferences(std::move(preferences));
}

Date FixedDateSettings::local(int year, int month, int day, int hour, int minute, int second) {
  Calendar::DateComponents components;
  components.year = year;
  components.month = month;
  components.day = day;
  components.hour = hour;
  components.minute = minute;
  components.second = second;
  auto date = Calendar::current().date(components);
  if (!date) throw std::invalid_argument("no such local date");
  return *date;
}

Date FixedDateSettings::utc(int year, int month, int day, int hour, int minute, int second) {
  using namespace std::chrono;
  sys_days days = sys_days(std::chrono::year(year) / month / day);
  // The time parts are added as durations, so hour 24 on 31 January gives midnight on 1 February.
  return Date(time_point_cast<milliseconds>(days + hours(hour) + minutes(minute) + seconds(second)));
}

}  // namespace omcore::testing
