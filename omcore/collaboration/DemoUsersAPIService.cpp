#include "omcore/collaboration/DemoUsersAPIService.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/APIRunner.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/storage/internal/MetaCache.h"

namespace omcore {

void DemoUsersAPIService::loadDemoUsers(DemoUserRequest demoUserRequest,
                                        ResultCompletion<DemoUsers> completionHandler) {
  loadAPI(DemoUsersAPIService(std::move(demoUserRequest)), std::move(completionHandler));
}

DemoUsersAPIService::DemoUsersAPIService(DemoUserRequest demoUserRequest)
    : customUrlRequest(Request::WithPathAndBody{
          .path = URLPathConstants::demoUsers(demoUserRequest.scopeName(), demoUserRequest.applinkName()),
          .environmentInfo = demoUserRequest.environmentInfo,
      }),
      demouserRequest(std::move(demoUserRequest)) {}

Promise<DemoUsers> DemoUsersAPIService::execute() const {
  return detail::RequestService<DemoUsers>{
      .request = customUrlRequest,
      .reader = detail::ReplyReader<DemoUsers>::jsonObject([](const JSON& reply) { return DemoUserParser().parse(reply); }),
      .cache = detail::metaCache(MetaTableKeys::demouser(demouserRequest.applinkName(), demouserRequest.environment())),
  }.execute();
}

}  // namespace omcore
