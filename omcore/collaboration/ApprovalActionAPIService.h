#pragma once

#include <string>

#include "omcore/collaboration/ApprovalAction.h"
#include "omcore/collaboration/ApprovalSummary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Approves, rejects or recalls the record of an approval summary
/// ("/mobileapi/v2/<workspace>/<app>/approval-action/<form>/<record>/<action>").
class OMCORE_API ApprovalActionAPIService {
 public:
  using ResultType = ApprovalAction;

  /// GET with the query item "comment" (also when empty), then the language items; the summary
  /// component's environment; not retried. Each name is one path segment. Only `approved`,
  /// `rejected` and `recalled` can be sent: any other action fails with
  /// `RequestError::invalidRequest`, as a summary without component does, and a name that is "."
  /// or ".." with `RequestError::invalidURL`; nothing is sent for these. Never throws.
  ApprovalActionAPIService(const ApprovalSummary& summary, const std::string& comment, ApprovalStatus action);

  /// The reply (a JSON list of objects, else `ResponseError::invalidJSON`) read by
  /// `ApprovalActionParser` on the promise library's default queue.
  Promise<ApprovalAction> execute() const;

  Request customUrlRequest;
  ApprovalSummary approvalSummary;
};

}  // namespace omcore
