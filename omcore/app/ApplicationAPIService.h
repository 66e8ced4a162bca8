#pragma once

#include <optional>
#include <string>

#include "omcore/app/AppList.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the app list: every app of the signed-in user, or the apps of one workspace. Created for
/// one call, held by `std::shared_ptr`, run through `OMAPIService::loadAPI`.
class OMCORE_API ApplicationAPIService {
 public:
  using ResultType = AppList;

  /// Builds the request now: GET "/api/v2/applications" (or "/api/v2/<workspace>/applications")
  /// with "complete" = "true", "id_required" = "true", "omversion" = "2.1" and the language item
  /// (no device locale), retried once on a lost connection. A workspace name that cannot be a path
  /// segment ("." or "..") is the request's build error: `execute()` rejects with it.
  ApplicationAPIService(std::optional<std::string> workSpaceName, bool shouldCacheResponse);
  ApplicationAPIService(const ApplicationAPIService&) = delete;
  ApplicationAPIService& operator=(const ApplicationAPIService&) = delete;

  /// Sends `customUrlRequest` on a transport of its own and parses the reply with `AppListParser`.
  /// With `shouldCacheResponse`, a reply that parses is stored under `MetaTableKeys::application()`
  /// (one entry for every workspace); a reply that fails to parse is not stored, so it never
  /// replaces a good list. Rejects with the transport's error, `ResponseError::invalidJSON` for a
  /// body that is not a JSON object, or the parser's error.
  Promise<AppList> execute();

  /// Set it before `execute()` to change what is sent.
  Request customUrlRequest;
  bool shouldCacheResponse;
  std::optional<std::string> workSpaceName;
};

}  // namespace omcore
