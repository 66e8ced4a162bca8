/*
 * Fetches the approval summary of one record. The constructor prepares the request, storing a
 * failed path when the component is null, and execute() sends it and hands the reply to
 * ApprovalSummaryParser. The component is used twice: to address the request, and to be placed in
 * the resulting summary, from which an approval action can then be sent.
 */
#include "omcore/collaboration/ApprovalSummaryAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {
namespace {

Request summaryRequest(const std::string& formLinkName, const std::string& recordID, const std::string& approvalID,
                       const ComponentProtocol* component) {
  if (!component) {
    return Request(Request::WithPathAndBody{
        .path = Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest))});
  }
  Parameters query;
  query.set("formLinkName", formLinkName);
  query.set("recLinkId", recordID);
  query.set("approvalId", approvalID);
  // The path is the same one the approval list uses; the record and approval identifiers in the
  // query are what set this request apart.
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::approvals(component->workSpaceName(), component->appLinkName()),
      .parameters = std::move(query),
      .environmentInfo = component->environmentInfo(),
  });
}

}  // namespace

// The request reads the raw pointer before the shared pointer is moved, which holds only while
// customUrlRequest is declared ahead of component.
ApprovalSummaryAPIService::ApprovalSummaryAPIService(const std::string& formLinkName, const std::string& recordID,
                                                     const std::string& approvalID,
                                                     std::shared_ptr<const ComponentProtocol> component)
    : customUrlRequest(summaryRequest(formLinkName, recordID, approvalID, component.get())),
      component(std::move(component)) {}

Promise<ApprovalSummary> ApprovalSummaryAPIService::execute() const {
  return detail::RequestService<ApprovalSummary>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ApprovalSummary>::jsonObject([component = component](const JSON& reply) {
        return ApprovalSummaryParser{JSONDictionary(reply), component}.parse();
      }),
  }.execute();
}

}  // namespace omcore
