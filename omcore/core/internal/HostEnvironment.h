#pragma once

// The environment the host has selected, for the places that ask it outside a request (internal:
// not installed, not in the umbrella header).

#include <optional>

#include "omcore/core/Environment.h"

namespace omcore::detail {

/// The configured host delegate's `selectedEnvironment()`; nothing before configuration, when the
/// host selects none, or when its call throws (a failure of the host's, not of the caller's).
std::optional<Environment> hostSelectedEnvironment();

}  // namespace omcore::detail
