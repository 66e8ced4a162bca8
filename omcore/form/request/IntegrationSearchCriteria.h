#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"

namespace omcore {

/// One criterion of a search of an integration field or of an advanced lookup: the searched field
/// and value, and for an advanced lookup the filter code and the form component it applies to.
struct OMCORE_API IntegrationSearchCriteria {
  IntegrationSearchCriteria(std::string labelName, std::string searchValue);

  /// The link name of the searched field.
  std::string labelName;
  std::string searchValue;
  /// The filter code of an advanced-lookup criterion; its presence selects the advanced form.
  std::optional<std::int64_t> searchFilter;
  std::optional<std::string> formComponentID;

  friend bool operator==(const IntegrationSearchCriteria&, const IntegrationSearchCriteria&) = default;
};

}  // namespace omcore
