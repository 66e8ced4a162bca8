#pragma once

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/collaboration/Approval.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches one page of an approval list ("/mobileapi/v2/<workspace>/<app>/approvals").
class OMCORE_API ApprovalAPIService {
 public:
  using ResultType = Approval;

  /// GET with the query items "status" ("om_pending" for an `approvalPending` component,
  /// "om_completed" for an `approvalCompleted` one, none for any other), then `params` in order,
  /// then the language items; the component's environment; retried once when the connection is
  /// lost. A null component gives a request that fails with `RequestError::invalidRequest`, and a
  /// workspace or app named "." or ".." one that fails with `RequestError::invalidURL`; nothing is
  /// sent for either. Never throws.
  ApprovalAPIService(std::shared_ptr<const ComponentProtocol> component, const Parameters& params);
  /// One page of one form's tasks from `fromID`: "formLinkName", "fromIDX" and "cachedRecords"
  /// (`fromID` again) as `params`.
  ApprovalAPIService(std::shared_ptr<const ComponentProtocol> component, const std::string& formLinkName,
                     const std::string& fromID);

  /// Sends the request on a transport of its own and reads the reply (a JSON object, else
  /// `ResponseError::invalidJSON`) with `ApprovalParser` on the promise library's default queue.
  Promise<Approval> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
};

}  // namespace omcore
