#pragma once

#include <cstdint>

#include "omcore/platform/Export.h"

namespace omcore {

/// The page sizes of the lookup requests.
struct OMCORE_API CoreConstants {
  /// Options asked for per page of a field's choices ("limit").
  static constexpr std::int64_t choiceFetchLimit = 200;
  /// Records asked for per page of a CRM field ("per_page").
  static constexpr std::int64_t crmChoiceFetchLimit = 50;
};

}  // namespace omcore
