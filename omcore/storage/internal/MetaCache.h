#pragma once

// The metadata-cache policy of the request services (internal: not installed, not in the umbrella
// header).

#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/internal/KeyOwner.h"

namespace omcore::detail {

/// Stores a reply's bytes unchanged under `key` in the metadata cache, replacing the row of that
/// key, once the service has read the reply. A failed write is printed by the cache and does not
/// fail the request.
ReplyCache metaCache(MetaTableKeys key);

/// Who the row of `key` belongs to: its kind (`form` for `coderFormModel` too, which reads the row
/// the add-form fetch stores under `form`) and the names its text joins, the same names
/// `uniqueKey()` joins. Stored beside the row; a read finds the row only when it is the asker's.
KeyOwner metaKeyOwner(const MetaTableKeys& key);
/// Whether the key's text alone tells its owner (a fixed word, or one text taken as it is, as an
/// image's path): a row stored before owners were kept beside the key is then still the key's.
/// A key that joins two names or more can be joined from another owner's names.
bool metaKeyTextTellsOwner(const MetaTableKeys& key);

}  // namespace omcore::detail
