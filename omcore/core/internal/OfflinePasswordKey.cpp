#include "omcore/core/internal/OfflinePasswordKey.h"

#include "omcore/core/MintaraConfiguration.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/HostConfiguration.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/platform/Crypto.h"
#include "omcore/platform/Error.h"

namespace omcore::detail {

std::optional<Data> offlinePasswordKey() {
  auto answer = hostConfiguration();
  if (!answer) {
    // A library configured without a delegate is told to the diagnostics, as its configuration is.
    if (SDKManager::shared()) (void)notConfigured();
    return std::nullopt;
  }
  // A configuration the host cannot give has no key either; the requests report why.
  auto* configuration = std::get_if<MintaraConfiguration>(&*answer);
  if (configuration == nullptr) return std::nullopt;
  std::optional<Data> key = std::move(configuration->offlinePasswordKey);
  // The configuration's other copy of the key goes with `answer`: the key is taken out of it.
  configuration->offlinePasswordKey.reset();
  if (key && key->size() != sealKeySize) {
    wipeSecret(*key);
    return std::nullopt;
  }
  return key;
}

}  // namespace omcore::detail
