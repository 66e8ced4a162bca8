/*
 * Checks a position's ranges and computes great-circle distances; distance does not call isValid
 * itself.
 */
#include "omcore/platform/Location.h"

#include <algorithm>
#include <cmath>

namespace omcore {

bool Location::isValid() const {
  // NaN makes each comparison below false and would pass the range check, so finiteness comes
  // first.
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) return false;
  if (altitude && !std::isfinite(*altitude)) return false;
  for (const auto& accuracy : {horizontalAccuracy, verticalAccuracy}) {
    if (accuracy && (!std::isfinite(*accuracy) || *accuracy < 0)) return false;
  }
  return true;
}

double Location::distance(const Location& from) const {
  constexpr double kEarthMeanRadius = 6371008.8;
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  const double lat1 = latitude * kRadiansPerDegree;
  const double lat2 = from.latitude * kRadiansPerDegree;
  const double sinHalfLat = std::sin((lat2 - lat1) / 2);
  // No wrapping at the 180th meridian is needed: from 179 to -179 the half difference is -179
  // degrees, whose squared sine equals that of 1 degree.
  const double sinHalfLon = std::sin((from.longitude - longitude) * kRadiansPerDegree / 2);
  // The haversine form: well conditioned for small distances, clamped against rounding past 1.
  const double h = std::min(1.0, sinHalfLat * sinHalfLat + std::cos(lat1) * std::cos(lat2) * sinHalfLon * sinHalfLon);
  return 2 * kEarthMeanRadius * std::asin(std::sqrt(h));
}

}  // namespace omcore
