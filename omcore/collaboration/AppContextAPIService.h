#pragma once

#include "omcore/app/Application.h"
#include "omcore/collaboration/AppContext.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// Turns an `Application` whose identifiers may not be filled in into the `AppContext` the
/// notification calls need, by fetching the app's section list.
struct OMCORE_API AppContextAPIService {
  AppContextAPIService() = delete;

  /// Fetches the section list of `for_` (no environment information, the reply not cached) and
  /// answers the context of the app as the reply rebuilds it: `applicationId` = its `appId`,
  /// `scopeId` = its `workSpaceID`, `appLinkName` = its link name (the reply's values where it has
  /// them, the given app's elsewhere, absent ones included). A failure of the fetch arrives
  /// unchanged; before the library is configured that is
  /// `CommonError::authError(AuthError::invalidAuthorization)` and nothing is sent.
  ///
  /// Returns at once; the completion runs once, on the promise library's default queue.
  static void fetchAppContext(const Application& for_, ResultCompletion<AppContext> completionHandler);
};

}  // namespace omcore
