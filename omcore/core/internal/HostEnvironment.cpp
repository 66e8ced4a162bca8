/*
 * Looks up the host's environment on each call, with a missing manager or delegate ending in no
 * selection.
 */
#include "omcore/core/internal/HostEnvironment.h"

#include "omcore/core/SDKManager.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

std::optional<Environment> hostSelectedEnvironment() {
  try {
    auto manager = SDKManager::shared();
    if (!manager) return std::nullopt;
    auto delegate = manager->sdkDelegate();
    if (!delegate) return std::nullopt;
    return delegate->selectedEnvironment();
  } catch (...) {
    // Must run inside the handler: what it rethrows leaves this function.
    rethrowIfNotAFailure();
    return std::nullopt;
  }
}

}  // namespace omcore::detail
