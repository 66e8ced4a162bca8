/*
 * Builds the request for a page of approvals when the service is constructed and sends it in
 * execute(). Both constructors end in approvalListRequest, the second after turning a form name
 * and a start position into Parameters. A null component does not stop construction: the failure
 * is stored as the request's path and comes out through execute(). The reply is read by
 * ApprovalParser together with the component.
 */
#include "omcore/collaboration/ApprovalAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

Request approvalListRequest(const ComponentProtocol* component, const Parameters& params) {
  if (!component) {
    return Request(Request::WithPathAndBody{
        .path = Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest))});
  }
  Parameters query;
  if (component->type() == ComponentType::approvalPending) query.set("status", "om_pending");
  if (component->type() == ComponentType::approvalCompleted) query.set("status", "om_completed");
  query.appendParameters(params);
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::approvals(component->workSpaceName(), component->appLinkName()),
      .parameters = std::move(query),
      .retryForNetworkConnectionLost = true,
      .environmentInfo = component->environmentInfo(),
  });
}

Parameters formPage(const std::string& formLinkName, const std::string& fromID) {
  Parameters params;
  params.set("formLinkName", formLinkName);
  params.set("fromIDX", fromID);
  // The start position goes out under both keys, so fromID "20" gives fromIDX=20 and
  // cachedRecords=20.
  params.set("cachedRecords", fromID);
  return params;
}

}  // namespace

// The request is built from component.get() before the pointer is moved into its member. That
// relies on customUrlRequest being declared before component in the class; with the declarations
// swapped, the request would see a moved-from, null pointer.
ApprovalAPIService::ApprovalAPIService(std::shared_ptr<const ComponentProtocol> component, const Parameters& params)
    : customUrlRequest(approvalListRequest(component.get(), params)), component(std::move(component)) {}

ApprovalAPIService::ApprovalAPIService(std::shared_ptr<const ComponentProtocol> component,
                                       const std::string& formLinkName, const std::string& fromID)
    : ApprovalAPIService(std::move(component), formPage(formLinkName, fromID)) {}

Promise<Approval> ApprovalAPIService::execute() const {
  // The reader captures its own shared pointer, so the component outlives this service object if
  // the reply arrives later.
  return detail::RequestService<Approval>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<Approval>::jsonObject([component = component](const JSON& reply) {
        return ApprovalParser{component, JSONDictionary(reply)}.parse();
      }),
  }.execute();
}

}  // namespace omcore
