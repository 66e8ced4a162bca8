#include "omcore/platform/Location.h"

#include <cmath>

namespace omcore {

bool Location::isValid() const {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) return false;
  if (altitude && !std::isfinite(*altitude)) return false;
  for (const auto& accuracy : {horizontalAccuracy, verticalAccuracy}) {
    if (accuracy && (!std::isfinite(*accuracy) || *accuracy < 0)) return false;
  }
  return true;
}

}  // namespace omcore
