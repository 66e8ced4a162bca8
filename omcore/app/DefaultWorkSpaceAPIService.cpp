/*
 * Posts to a path made from the workspace name and reduces the JSON object in the reply to one
 * bool. The name is read when execute() builds the request, so a change to the public field counts
 * only before that call.
 */
#include "omcore/app/DefaultWorkSpaceAPIService.h"

#include <nlohmann/json.hpp>

#include "omcore/app/internal/AppReply.h"
#include "omcore/core/internal/RequestService.h"

namespace omcore {

DefaultWorkSpaceAPIService::DefaultWorkSpaceAPIService(std::string workSpaceName)
    : workSpaceName(std::move(workSpaceName)) {}

Promise<bool> DefaultWorkSpaceAPIService::execute() {
  return detail::RequestService<bool>{
      .request = Request(Request::WithPathAndBody{.path = URLPathConstants::makeDefaultWorkSpace(workSpaceName),
                                                  .httpMethod = HTTPMethod::post}),
      .reader = detail::ReplyReader<bool>::jsonObject(
          [](const JSON& reply) { return detail::hasSuccessCode(JSONDictionary(reply)); }),
  }.execute();
}

}  // namespace omcore
