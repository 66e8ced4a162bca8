#pragma once

// The end of a download or removal that dropped tables: the database gives their space back and
// empties its log before the end is told (internal: not installed, not in the umbrella header).

#include <string>

#include "omcore/platform/Promise.h"
#include "omcore/storage/DBManager.h"

namespace omcore::detail {

/// `manager->reclaimSpace()` for an end whose outcome does not hang on it: fulfils once the space
/// is given back and the log emptied, or once that failed, the failure then a warning from `origin`
/// ("the space of <what> could not be given back: ..."). Its continuations run on the promise
/// library's default queue. A null manager fulfils at once.
Promise<void> spaceGivenBack(const std::shared_ptr<const DBManager>& manager, std::string origin, std::string what);

}  // namespace omcore::detail
