#pragma once

// The metadata-cache policy of the request services (internal: not installed, not in the umbrella
// header).

#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore::detail {

/// Stores a reply's bytes unchanged under `key` in the metadata cache, replacing the row of that
/// key, once the service has read the reply. A failed write is printed by the cache and does not
/// fail the request.
ReplyCache metaCache(MetaTableKeys key);

}  // namespace omcore::detail
