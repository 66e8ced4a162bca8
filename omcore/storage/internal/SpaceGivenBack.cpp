/*
 * Turns both outcomes of the reclaim into a plain fulfilment: the figures are dropped and an error
 * ends as a warning, so a caller can chain its own end without a failure path.
 */
#include "omcore/storage/internal/SpaceGivenBack.h"

#include <utility>

#include "omcore/platform/Diagnostics.h"

namespace omcore::detail {

Promise<void> spaceGivenBack(const std::shared_ptr<const DBManager>& manager, std::string origin, std::string what) {
  if (!manager) return Promise<void>::fulfilled();
  return manager->reclaimSpace()
      .map([](const SQLiteConnection::ReclaimedSpace&) {})
      .recover([origin = std::move(origin), what = std::move(what)](const Error& error) {
        warn(origin, "the space of " + what + " could not be given back: " + error.description());
      });
}

}  // namespace omcore::detail
