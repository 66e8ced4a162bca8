#pragma once

#include <cstdint>
#include <string>

#include "omcore/app/Component.h"
#include "omcore/collaboration/Approval.h"
#include "omcore/collaboration/ApprovalAction.h"
#include "omcore/collaboration/ApprovalSummary.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Export.h"

namespace omcore {

/// The host's entry to approvals. Every operation creates one request service for the call, runs
/// it and calls the completion handler exactly once, on the promise library's default queue, never
/// inside the call: `success` with the value, or `failure` with the service's error unchanged.
/// The façade keeps no state.
class OMCORE_API OMApprovalAPIService {
 public:
  OMApprovalAPIService() = delete;

  /// The first page over all forms of the list the info names.
  static void fetchRecentApprovalList(const ApprovalAPIInfo& for_, ResultCompletion<Approval> completionHandler);
  /// One page of one form's tasks from `andFromIndex` (sent as decimal text); the returned
  /// `loadMore` tells whether a further page exists.
  static void fetchApprovalList(const ApprovalAPIInfo& for_, const std::string& withFormLinkname,
                                std::int64_t andFromIndex, ResultCompletion<Approval> completionHandler);
  /// A record's approval summary, fetched for `component` (keep the summary: an action needs it).
  static void fetchApprovalSummary(const std::string& for_, const std::string& recordID, const std::string& approvalID,
                                   const Component& component, ResultCompletion<ApprovalSummary> completionHandler);
  /// Sends the action of the button the user pressed (`approved`, `rejected` or `recalled`; any
  /// other fails with `RequestError::invalidRequest`, nothing sent) with the comment, for the
  /// summary as fetched.
  static void executeApprovalAction(ApprovalStatus ofType, const std::string& with, const ApprovalSummary& inSummary,
                                    ResultCompletion<ApprovalAction> completionHandler);
};

}  // namespace omcore
