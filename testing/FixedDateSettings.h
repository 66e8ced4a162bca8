#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/core/Calendar.h"
#include "omcore/core/Date.h"

namespace omcore::testing {

/// Fixes what date code reads from the device for the life of the object: the local time zone,
/// the current locale, the calendar preferences and the present moment. Restores the process
/// defaults (the system's zone and locale, no preferences, the system clock) when it ends, so a
/// test never depends on the machine it runs on.
class FixedDateSettings {
 public:
  FixedDateSettings(std::string_view timeZone, std::string_view locale, Date now,
                    Calendar::Preferences preferences = {});
  ~FixedDateSettings();
  FixedDateSettings(const FixedDateSettings&) = delete;
  FixedDateSettings& operator=(const FixedDateSettings&) = delete;

  void setTimeZone(std::string_view timeZone);
  void setLocale(std::string_view locale);
  void setNow(Date now);
  void setPreferences(Calendar::Preferences preferences);

  /// The date of these wall-clock fields in the current calendar and local time.
  static Date local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
  /// The date of these fields in UTC.
  static Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
};

}  // namespace omcore::testing
