#pragma once

#include <optional>

#include "omcore/platform/Export.h"

namespace omcore {

/// A position on Earth: degrees north and east (WGS 84), with the altitude in metres and the
/// accuracies in metres when known.
struct OMCORE_API Location {
  double latitude = 0;
  double longitude = 0;
  std::optional<double> altitude;
  std::optional<double> horizontalAccuracy;
  std::optional<double> verticalAccuracy;

  /// Latitude within [-90, 90], longitude within [-180, 180], every known value finite and the
  /// accuracies not negative.
  bool isValid() const;

  /// The distance to `from` along the Earth's surface, in metres: the great-circle distance on a
  /// sphere of the Earth's mean radius (6 371 008.8 m). Altitudes are not taken into account.
  double distance(const Location& from) const;

  friend bool operator==(const Location&, const Location&) = default;
};

}  // namespace omcore
