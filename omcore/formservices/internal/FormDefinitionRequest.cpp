/*
 * Builds the GET for a form's definition from a component and sends it, leaving the reply's bytes
 * for the caller to parse.
 */
#include "omcore/formservices/internal/FormDefinitionRequest.h"

#include <utility>

#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/formservices/internal/FormOpenURLQuery.h"

namespace omcore::detail {

Request formDefinitionRequest(const ComponentProtocol* component, const std::string& formLinkName,
                              Parameters parameters, bool passOpenURLQuery) {
  // Appended after the caller's own parameters, which therefore stay first in the query.
  if (component && passOpenURLQuery) parameters.appendParameters(readFormOpenURLQuery(*component).parameters);
  // A null component still gives a Request, but one whose path holds an error, so the failure
  // shows when the request is sent and not here.
  Request::Path path = component ? Request::Path(URLPathConstants::formMeta(component->workSpaceName(),
                                                                           component->appLinkName(), formLinkName))
                                 : Request::Path(Result<EncodedPath>::failure(Error(RequestError::invalidRequest)));
  return Request(Request::WithPath{
      .path = std::move(path),
      .parameters = std::move(parameters),
      .retryForNetworkConnectionLost = true,
      .environmentInfo = component ? component->environmentInfo() : std::nullopt,
  });
}

Promise<Data> fetchFormDefinition(const Request& request) {
  // The response object is ignored here and the body is passed on unread.
  return RequestService<Data>{
      .request = request,
      .reader = ReplyReader<Data>::response([](const Data& body, const HTTPURLResponse&) { return body; }),
  }.execute();
}

}  // namespace omcore::detail
