#pragma once

#include <string_view>

#include "omcore/platform/Export.h"

namespace omcore {

/// The navigation layout of an app. The server's numbers for it are read with the section list.
enum class ApplicatioLayout { oneColumnPlain, oneColumnCard, slidingPane, bottomBar, oneComponent };

/// The case's name ("oneColumnCard", ...), for logs and test output.
OMCORE_API std::string_view caseName(ApplicatioLayout layout) noexcept;

}  // namespace omcore
