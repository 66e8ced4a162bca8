/*
 * Turns each approval call into a request service built from the caller's arguments and hands it
 * to `loadAPI` together with the completion handler. Nothing is checked or kept here, so errors
 * and delivery come from the service and the runner. Components are copied into shared ownership,
 * so a request does not depend on the caller's object.
 */
#include "omcore/facade/OMApprovalAPIService.h"

#include <memory>
#include <utility>

#include "omcore/collaboration/ApprovalAPIService.h"
#include "omcore/collaboration/ApprovalActionAPIService.h"
#include "omcore/collaboration/ApprovalSummaryAPIService.h"
#include "omcore/core/APIRunner.h"

namespace omcore {

void OMApprovalAPIService::fetchRecentApprovalList(const ApprovalAPIInfo& for_,
                                                   ResultCompletion<Approval> completionHandler) {
  // Empty parameters mean no form and no start index, which is what makes this the first page over
  // all forms.
  loadAPI(ApprovalAPIService(std::make_shared<const Component>(for_.toComponent()), Parameters()),
          std::move(completionHandler));
}

void OMApprovalAPIService::fetchApprovalList(const ApprovalAPIInfo& for_, const std::string& withFormLinkname,
                                             std::int64_t andFromIndex, ResultCompletion<Approval> completionHandler) {
  // The index is not range-checked: 20 is passed as "20", and a negative one keeps its sign.
  loadAPI(ApprovalAPIService(std::make_shared<const Component>(for_.toComponent()), withFormLinkname,
                             std::to_string(andFromIndex)),
          std::move(completionHandler));
}

void OMApprovalAPIService::fetchApprovalSummary(const std::string& for_, const std::string& recordID,
                                                const std::string& approvalID, const Component& component,
                                                ResultCompletion<ApprovalSummary> completionHandler) {
  loadAPI(ApprovalSummaryAPIService(for_, recordID, approvalID, std::make_shared<const Component>(component)),
          std::move(completionHandler));
}

void OMApprovalAPIService::executeApprovalAction(ApprovalStatus ofType, const std::string& with,
                                                 const ApprovalSummary& inSummary,
                                                 ResultCompletion<ApprovalAction> completionHandler) {
  // The service takes the summary first and the status last, the reverse of this method's order.
  loadAPI(ApprovalActionAPIService(inSummary, with, ofType), std::move(completionHandler));
}

}  // namespace omcore
