/*
 * Fetches the configuration through the shared manager's delegate on each call, keeping no copy,
 * and hands a caught failure back as a value.
 */
#include "omcore/core/internal/HostConfiguration.h"

#include "omcore/core/SDKManager.h"

namespace omcore::detail {

std::optional<std::variant<MintaraConfiguration, Error>> hostConfiguration() {
  const auto manager = SDKManager::shared();
  const auto delegate = manager ? manager->sdkDelegate() : nullptr;
  if (!delegate) return std::nullopt;
  try {
    return delegate->configuration();
  } catch (...) {
    return exported::errorFromCurrentException();
  }
}

}  // namespace omcore::detail
