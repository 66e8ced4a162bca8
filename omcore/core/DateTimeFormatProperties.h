#pragma once

#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// How a date, date-time or time field shows its value.
struct OMCORE_API DateTimeFormatProperties {
  /// The form's date pattern, in Unicode date-format pattern syntax ("dd-MMM-yyyy").
  std::string dateFormat;
  /// The form's time zone identifier.
  std::string timeZone;
  bool is24HourFormat = false;

  friend bool operator==(const DateTimeFormatProperties&, const DateTimeFormatProperties&) = default;
};

}  // namespace omcore
