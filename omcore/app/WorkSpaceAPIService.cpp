/*
 * Fetches the workspace list by handing `RequestService` a request, a reader that ends in
 * `WorkSpaceParser`, and a cache target.
 */
#include "omcore/app/WorkSpaceAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/WorkSpaceParser.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

Promise<WorkSpaces> WorkSpaceAPIService::execute() {
  // `shouldCacheResponse` is read at this call; when false, an empty `ReplyCache` takes the place
  // of the workspace row.
  return detail::RequestService<WorkSpaces>{
      .request = Request(Request::WithPathAndBody{.path = URLPathConstants::workSpace()}),
      .reader = detail::ReplyReader<WorkSpaces>::jsonObject(
          [](const JSON& reply) { return WorkSpaceParser{JSONDictionary(reply)}.parse(); }),
      .cache = shouldCacheResponse ? detail::metaCache(MetaTableKeys::workSpace()) : detail::ReplyCache{},
  }.execute();
}

}  // namespace omcore
