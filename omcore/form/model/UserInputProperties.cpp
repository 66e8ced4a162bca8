/*
 * Converts camera positions to and from the integers 1 and 2, and defines the virtual destructor
 * of the scanner settings base class.
 */
#include "omcore/form/model/UserInputProperties.h"

namespace omcore {

std::int64_t rawValue(CameraPosition position) noexcept { return static_cast<std::int64_t>(position); }

std::optional<CameraPosition> cameraPositionFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue == 1) return CameraPosition::primary;
  if (rawValue == 2) return CameraPosition::secondary;
  return std::nullopt;
}

UserInputPropertiesProtocol::~UserInputPropertiesProtocol() = default;

}  // namespace omcore
