#include "omcore/core/BundleInfoProvider.h"

#include "omcore/platform/BuildInfo.h"

namespace omcore {

std::optional<std::string> BundleInfoProvider::getMintaraAppVersion() {
  // The library is its own bundle: its version is fixed when it is built.
  return std::string(OMCORE_VERSION);
}

}  // namespace omcore
