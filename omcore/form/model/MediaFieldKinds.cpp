/*
 * Converts image crop shapes and input sources to and from their integer codes, and defines the
 * virtual destructor of the recognition mixin.
 */
#include "omcore/form/model/MediaFieldKinds.h"

namespace omcore {

std::int64_t rawValue(ImageDimensionType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<ImageDimensionType> imageDimensionTypeFromRawValue(std::int64_t rawValue) noexcept {
  // Rejects 0 and 15 alike before the cast. The upper bound has to follow the last enumerator.
  if (rawValue < 1 || rawValue > 14) return std::nullopt;
  return static_cast<ImageDimensionType>(rawValue);
}

std::int64_t rawValue(ImageInputType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<ImageInputType> imageInputTypeFromRawValue(std::int64_t rawValue) noexcept {
  if (rawValue < 1 || rawValue > 7) return std::nullopt;
  return static_cast<ImageInputType>(rawValue);
}

QuvaInputable::~QuvaInputable() = default;

}  // namespace omcore
