#pragma once

#include <optional>
#include <string>

#include "omcore/collaboration/AppContext.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Resets the signed-in user's unread notification count to zero ("api/v2/notifications/count").
class OMCORE_API APNSUpdateCountAPIService {
 public:
  using ResultType = bool;

  /// PATCH without query; the host's environment selection applies. The JSON body is {"data": D}:
  /// - with a context, D holds "application_id" and "scope_id" (a number), each when present;
  /// - without one, in an app for portal customers, the cached portal details give
  ///   "application_id" and "scope_id" (as text); D is empty when none are cached;
  /// - without one otherwise, when "OMAppInfo.plist" names both "AppOwnerName" and "AppLinkName",
  ///   the cached section list of that app gives "application_id" and "scope_id" (a number), each
  ///   when present; D is empty in every other case.
  /// The caches are read on the caller's thread (`OMCacheService::fetchPortalInfoFromCache` and
  /// `fetchSectionListFromCache`); an empty cached id counts as absent.
  explicit APNSUpdateCountAPIService(std::optional<AppContext> with);

  /// True exactly when the reply's "code" reads as the integer 3000 and its "status" as the text
  /// "success"; any other reply object gives false. Transport errors and a reply that is not a JSON
  /// object reject.
  Promise<bool> execute() const;

  Request customUrlRequest;
};

}  // namespace omcore
