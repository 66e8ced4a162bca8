/*
 * Wraps the metadata write in a callback that owns its key and looks up the shared manager when a
 * reply arrives.
 */
#include "omcore/storage/internal/MetaCache.h"

#include <utility>

#include "omcore/storage/DBManager.h"

namespace omcore::detail {

ReplyCache metaCache(MetaTableKeys key) {
  return {[key = std::move(key)](const Data& body) { DBManager::shared()->updateMeta(body, key); }};
}

}  // namespace omcore::detail
