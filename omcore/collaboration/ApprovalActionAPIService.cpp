/*
 * Sends a decision on a record and reads what the server wants shown next. The constructor turns
 * the summary, comment and action into a request, with an unusable input stored as a failed path,
 * so nothing is reported until execute() runs. The summary is kept as well, because
 * ApprovalActionParser needs its component to classify the links in the reply.
 */
#include "omcore/collaboration/ApprovalActionAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {
namespace {

Request actionRequest(const ApprovalSummary& summary, const std::string& comment, ApprovalStatus action) {
  const auto word = rawValue(action);
  // An action the server does not know would go out as ".../<record>/": refused before sending.
  if (word.empty() || !summary.component) {
    return Request(Request::WithPathAndBody{
        .path = Result<EncodedPath>::failure(CommonError::requestError(RequestError::invalidRequest))});
  }
  Parameters query;
  query.set("comment", comment);
  // Unlike the approval list request, this one does not ask for a retry on a lost connection. The
  // server may already have carried out the action when the connection drops, and a second send
  // could apply it twice.
  return Request(Request::WithPathAndBody{
      .path = URLPathConstants::approvalAction(summary.component->workSpaceName(), summary.component->appLinkName(),
                                               summary.approvalElement.approvalForm.formLinkName,
                                               summary.approvalElement.recordID, std::string(word)),
      .parameters = std::move(query),
      .environmentInfo = summary.component->environmentInfo(),
  });
}

}  // namespace

ApprovalActionAPIService::ApprovalActionAPIService(const ApprovalSummary& summary, const std::string& comment,
                                                   ApprovalStatus action)
    : customUrlRequest(actionRequest(summary, comment, action)), approvalSummary(summary) {}

Promise<ApprovalAction> ApprovalActionAPIService::execute() const {
  return detail::RequestService<ApprovalAction>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<ApprovalAction>::response(
          [summary = approvalSummary](const Data& body, const HTTPURLResponse&) {
            // The raw body is decoded here because the reply is a list, while the jsonObject
            // reader used by the sibling services expects an object.
            const ApprovalActionParser parser(detail::decodeJSON(body), summary);
            ApprovalAction action;
            // An exception from either read fails the whole promise. It then means that the answer
            // could not be read, not that the server refused the action.
            action.openUrlTasks = parser.openUrlTasksForApprovalAction();
            action.infoValue = parser.infoMessage();
            return action;
          }),
  }.execute();
}

}  // namespace omcore
