#pragma once

#include "omcore/app/WorkSpaces.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Lists the signed-in user's workspaces (GET "/api/v2/myworkspaces"). Created for one call, held
/// by `std::shared_ptr`, run through `OMAPIService::loadAPI`.
class OMCORE_API WorkSpaceAPIService {
 public:
  using ResultType = WorkSpaces;

  explicit WorkSpaceAPIService(bool shouldCacheResponse) : shouldCacheResponse(shouldCacheResponse) {}
  WorkSpaceAPIService(const WorkSpaceAPIService&) = delete;
  WorkSpaceAPIService& operator=(const WorkSpaceAPIService&) = delete;

  /// Builds the request now (server, language and locale items from the configured host), sends it
  /// on a transport of its own without a retry, and parses the reply with `WorkSpaceParser`. Only a
  /// reply that parses is stored, under `MetaTableKeys::workSpace()`, and only with
  /// `shouldCacheResponse`. Rejects with the transport's error, `ResponseError::invalidJSON` for a
  /// body that is not a JSON object, or the parser's error.
  Promise<WorkSpaces> execute();

  bool shouldCacheResponse = false;
};

}  // namespace omcore
