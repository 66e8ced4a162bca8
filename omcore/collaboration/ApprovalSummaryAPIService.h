#pragma once

#include <memory>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/collaboration/ApprovalSummary.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches a record's approval summary ("/mobileapi/v2/<workspace>/<app>/approvals").
class OMCORE_API ApprovalSummaryAPIService {
 public:
  using ResultType = ApprovalSummary;

  /// GET with the query items "formLinkName", "recLinkId", "approvalId" (no "status"), then the
  /// language items; the component's environment; not retried. A null component fails with
  /// `RequestError::invalidRequest`, nothing sent. Never throws.
  ApprovalSummaryAPIService(const std::string& formLinkName, const std::string& recordID,
                            const std::string& approvalID, std::shared_ptr<const ComponentProtocol> component);

  /// The reply (a JSON object, else `ResponseError::invalidJSON`) read by `ApprovalSummaryParser`
  /// on the promise library's default queue.
  Promise<ApprovalSummary> execute() const;

  Request customUrlRequest;
  std::shared_ptr<const ComponentProtocol> component;
};

}  // namespace omcore
