/*
 * Reads a text with the first time pattern that fits and writes it back in the field's own, using
 * one formatter for both directions. For a date-time field, `withDate` puts the date pattern
 * before the time pattern in reading and writing alike.
 */
#include "omcore/core/TimeNormalizer.h"

#include "omcore/core/Date.h"
#include "omcore/core/DateFormatter.h"
#include "omcore/core/StringExtensions.h"

namespace omcore {

namespace {

void setPattern(DateFormatter& formatter, const std::string& pattern) {
  formatter.setDateFormat(pattern);
  if (String::isYYFormat(pattern)) formatter.setTwoDigitStartDate(Date::minDate(pattern));
}

}  // namespace

std::string TimeNormalizer::normalize(std::string_view value, FieldKind type,
                                      const DateTimeFormatProperties& properties, bool showSeconds) {
  std::string target = properties.is24HourFormat ? (showSeconds ? "HH:mm:ss" : "HH:mm")
                                                 : (showSeconds ? "hh:mm:ss a" : "hh:mm a");
  auto withDate = [&](const std::string& timePattern) {
    return type == FieldKind::dateTime ? properties.dateFormat + " " + timePattern : timePattern;
  };

  DateFormatter formatter;
  formatter.setAMSymbol("AM");
  formatter.setPMSymbol("PM");
  formatter.setLocale(Locale("en"));
  // Strict reading refuses "25:00", where a lenient one would roll it over into the next day.
  formatter.setLenient(false);

  for (const char* source : {"HH:mm:ss", "HH:mm", "hh:mm:ss a", "hh:mm a"}) {
    setPattern(formatter, withDate(source));
    std::optional<Date> date = formatter.date(value);
    if (!date) continue;
    setPattern(formatter, withDate(target));
    std::string result = formatter.string(*date);
    // An empty result counts as a failed attempt, and the next pattern is tried.
    if (!result.empty()) return result;
  }
  return std::string(value);
}

}  // namespace omcore
