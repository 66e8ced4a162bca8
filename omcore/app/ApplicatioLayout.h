#pragma once

#include <string_view>

namespace omcore {

/// The navigation layout of an app. The server's numbers for it are read with the section list.
enum class ApplicatioLayout { oneColumnPlain, oneColumnCard, slidingPane, bottomBar, oneComponent };

/// The case's name ("oneColumnCard", ...), for logs and test output.
std::string_view caseName(ApplicatioLayout layout) noexcept;

}  // namespace omcore
