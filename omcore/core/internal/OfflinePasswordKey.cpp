#include "omcore/core/internal/OfflinePasswordKey.h"

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

std::optional<Data> offlinePasswordKey() {
  const auto manager = SDKManager::shared();
  if (!manager) return std::nullopt;
  MintaraConfiguration configuration;
  try {
    configuration = manager->configuration();
  } catch (...) {
    // A configuration the host cannot give has no key either; the requests report why.
    rethrowIfNotAFailure();
    return std::nullopt;
  }
  std::optional<Data> key = std::move(configuration.offlinePasswordKey);
  if (key && key->size() != sealKeySize) {
    wipeSecret(*key);
    return std::nullopt;
  }
  return key;
}

}  // namespace omcore::detail
