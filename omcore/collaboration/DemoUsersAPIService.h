#pragma once

#include <optional>

#include "omcore/collaboration/DemoUser.h"
#include "omcore/core/Request.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Lists an application's demo users, its own users and its portal users, for one call.
class OMCORE_API DemoUsersAPIService {
 public:
  using ResultType = DemoUsers;

  /// Creates the service and runs it through `OMAPIService::loadAPI`; the completion gets the
  /// result unchanged, once, on the promise library's default queue.
  static void loadDemoUsers(DemoUserRequest demoUserRequest, ResultCompletion<DemoUsers> completionHandler);

  /// Builds the GET request of "/api/v2/<scope>/<app>/demousers" (each name one encoded path
  /// segment) with the language items and the request's `environmentInfo`. Never throws: a name
  /// that cannot be a path segment ("." or "..") is the request's build error, so `execute()`
  /// rejects with `RequestError::invalidURL` before anything is sent.
  explicit DemoUsersAPIService(DemoUserRequest demoUserRequest);

  /// Sends the request on a transport of its own and parses the reply with `DemoUserParser` on the
  /// promise library's default queue. After a successful parse only, the reply's bytes are stored
  /// in the metadata cache under `MetaTableKeys::demouser(applinkName, environment)`, replacing the
  /// row of that pair.
  Promise<DemoUsers> execute() const;

  Request customUrlRequest;
  DemoUserRequest demouserRequest;
};

}  // namespace omcore
