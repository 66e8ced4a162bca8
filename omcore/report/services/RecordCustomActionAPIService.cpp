/*
 * Starts a workflow on chosen records of a report: the constructor fixes path, body and
 * environment, and execute() sends that stored request and turns the reply object into a
 * CustomActionResponse.
 */
#include "omcore/report/services/RecordCustomActionAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

// The nested braces matter: the JSON library makes an object of a brace list whose elements are
// pairs starting with a string, so "ID" becomes a key and the ids its list.
RecordCustomActionAPIService::RecordCustomActionAPIService(const ComponentProtocol& report,
                                                           const std::vector<std::string>& recordIDs,
                                                           const std::string& workflowID)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::customAction(report.workSpaceName(), report.appLinkName(), report.linkName(),
                                                 workflowID),
          .bodyParams = HTTPBody::dictionary(JSON{{"data", JSON{{"ID", recordIDs}}}}),
          .httpMethod = HTTPMethod::post,
          .environmentInfo = report.environmentInfo(),
      }) {}

Promise<CustomActionResponse> RecordCustomActionAPIService::execute() const {
  return detail::RequestService<CustomActionResponse>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<CustomActionResponse>::jsonObject(
          [](const JSON& reply) { return CustomActionResponse::fromJSON(reply); }),
  }.execute();
}

}  // namespace omcore
