#pragma once

// The host's configuration as the library's own readers ask for it outside a request (internal:
// not installed, not in the umbrella header).

#include <optional>
#include <variant>

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

/// The shared manager's `configuration()`, asked afresh: nothing before the library is configured
/// or when it holds no delegate (nothing is told to the diagnostics: each caller answers that case
/// as it must), else the configuration or, as an `Error`, what the host's `configuration()` threw
/// (`std::bad_alloc` passes through).
std::optional<std::variant<MintaraConfiguration, Error>> hostConfiguration();

}  // namespace omcore::detail
