/*
 * Converts description types to and from their integers and makes up link names for unnamed
 * fields.
 */
#include "omcore/form/model/FieldBase.h"

#include "omcore/form/model/GeneratedIdentifier.h"

namespace omcore {

std::int64_t rawValue(DescriptionType type) noexcept { return static_cast<std::int64_t>(type); }

std::optional<DescriptionType> descriptionTypeFromRawValue(std::int64_t rawValue) noexcept {
  // The cast checks nothing itself, so 3 or -1 must stop here.
  if (rawValue < 0 || rawValue > 2) return std::nullopt;
  return static_cast<DescriptionType>(rawValue);
}

std::string FieldBase::generatedLinkName() { return generatedIdentifier() + "_LinkName"; }

}  // namespace omcore
