#pragma once

// The answer to a call made before the host configured the library (internal: not installed, not
// in the umbrella header).

#include "omcore/platform/Error.h"

namespace omcore::detail {

/// The failure of a call made before `Mintara::configure` (or with a configuration that holds no
/// delegate): `CommonError::authError(AuthError::invalidAuthorization)`, the failure a request
/// without a host delegate has. As that error alone does not say that the host skipped a step, it
/// also tells the diagnostics "the library is not configured" (origin "start-up"), once per call.
Error notConfigured();

}  // namespace omcore::detail
