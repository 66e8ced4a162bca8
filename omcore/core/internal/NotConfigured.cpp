/*
 * Warns before building the authorization error, so a caller that discards the result still leaves
 * a diagnostic.
 */
#include "omcore/core/internal/NotConfigured.h"

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Diagnostics.h"

namespace omcore::detail {

Error notConfigured() {
  warn("start-up", "the library is not configured");
  return Error(CommonError::authError(AuthError::invalidAuthorization));
}

}  // namespace omcore::detail
