#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// A time zone, named by its identifier: an IANA name ("Europe/Berlin", "America/New_York"), "GMT"
/// or "UTC", or a fixed offset ("GMT+05:30"). A plain value; the rules behind the name are ICU's.
///
/// `current()` stands in for the device's local time zone. It is the zone the host set with
/// `setCurrent`, or, until then, the system's zone (TZ or /etc/localtime). Everything in the
/// library that says "local time" asks `current()` at the moment it needs it.
class OMCORE_API TimeZone {
 public:
  /// The zone with this identifier, or nothing when ICU does not know it.
  static std::optional<TimeZone> fromIdentifier(std::string_view identifier);
  /// "GMT", the zone whose abbreviation is GMT.
  static TimeZone gmt();

  /// The local time zone: the host's choice, else the system's.
  static TimeZone current();
  /// Sets the local time zone for the whole process; nothing goes back to the system's zone.
  /// Thread-safe.
  static void setCurrent(std::optional<TimeZone> zone);

  const std::string& identifier() const noexcept { return identifier_; }

  friend bool operator==(const TimeZone&, const TimeZone&) = default;

 private:
  explicit TimeZone(std::string identifier);
  std::string identifier_;
};

}  // namespace omcore
