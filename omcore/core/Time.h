#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A clock time read from text such as "10:30 PM", "10:30pm" or "22:30:15": hour, minute,
/// second and, once a part carried one, the marker "AM" or "PM". A new value is 00:00:00
/// without a marker.
///
/// Comparisons work on the 24-hour clock: "12:00 AM" equals "00:00", "10:30" equals "10:30 AM",
/// "12:30 PM" equals "12:30".
struct OMCORE_API Time {
  int hour = 0;    ///< as written, 0 to 23
  int minute = 0;  ///< 0 to 59
  int second = 0;  ///< 0 to 59
  std::optional<std::string> meridiem;

  /// Reads "h:m", "h:m:s" (each part may end in a marker, with or without one space before it).
  /// A text without ":" changes nothing and is no failure; parts after the third are ignored.
  /// Throws `FormError::formCoderError()` for an hour outside 0 to 23, a minute or second outside
  /// 0 to 59, a part that is not a number, a marker other than AM or PM, or more than one space
  /// in a part; the parts read before the failing one keep their new values.
  void set(std::string_view text);

  /// Reads one minute or second part ("30", "30PM", "30 pm"), setting `meridiem` when the part
  /// carries a marker. Every "AM" (else every "PM") in the upper-cased part is removed before
  /// the number is read. Throws `FormError::formCoderError()`.
  int getComponent(std::string_view for_);

  /// The hour on the 24-hour clock: 12 AM is 0, a PM hour other than 12 gains 12.
  int hour24() const noexcept;

  friend bool operator==(const Time& a, const Time& b) noexcept;
  friend bool operator<(const Time& a, const Time& b) noexcept;
  friend bool operator!=(const Time& a, const Time& b) noexcept { return !(a == b); }
  friend bool operator>(const Time& a, const Time& b) noexcept { return b < a; }
};
// The friends above, exported (see omcore/platform/Export.h).
OMCORE_API bool operator==(const Time& a, const Time& b) noexcept;
OMCORE_API bool operator<(const Time& a, const Time& b) noexcept;

}  // namespace omcore
