#pragma once

#include "omcore/collaboration/UserInfo.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the signed-in user's details ("api/v2/user") for one call.
class OMCORE_API UserInfoAPIService {
 public:
  using ResultType = UserInfo;

  /// Builds the GET request at once (server and host delegate from `SDKManager::shared()`; with
  /// the language items; retried once when the connection is lost). Never throws: a request that
  /// cannot be built fails when sent.
  explicit UserInfoAPIService(bool shouldCacheResponse);

  /// Sends the request on a transport of its own and parses the reply on the promise library's
  /// default queue. Only after a successful parse, and only when asked at creation, are the reply's
  /// bytes stored unchanged in the metadata cache under `MetaTableKeys::userInfo()`. Transport
  /// errors, `ResponseError::invalidJSON` for a reply that is not a JSON object, and the parser's
  /// errors reject unchanged; nothing is stored then.
  Promise<UserInfo> execute() const;

  bool shouldCacheResponse() const noexcept { return shouldCacheResponse_; }

  Request customUrlRequest;

 private:
  bool shouldCacheResponse_;
};

}  // namespace omcore
