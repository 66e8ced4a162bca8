/*
 * Fetches an application's demo users over the network, parses them and keeps the reply in the
 * metadata cache. The constructor does the path and request building up front and holds on to a
 * path failure, which `execute()` later reports as a rejected promise. `execute()` then sends the
 * prepared request, and its continuation parses the reply before storing it, an order the cache
 * depends on.
 */
#include "omcore/collaboration/DemoUsersAPIService.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/collaboration/CollaborationPaths.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/OMAPIService.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/platform/Error.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/MetaTableKeys.h"

namespace omcore {

namespace {

}  // namespace

// Carries the outcome of building the path: either the encoded path, or an error with an empty
// path.
struct DemoUsersAPIService::DemoUsersPath {
  std::string path;
  std::optional<Error> error;
};

namespace {

DemoUsersAPIService::DemoUsersPath demoUsersPath(const DemoUserRequest& request) {
  // The error is returned as a value so that construction can finish and `execute()` can deliver
  // it through the promise.
  try {
    return {detail::collaborationPaths::demoUsers(request.scopeName(), request.applinkName()), std::nullopt};
  } catch (const Error& error) {
    return {{}, error};
  }
}

Request demoUsersRequest(const DemoUserRequest& demoUserRequest, const DemoUsersAPIService::DemoUsersPath& path) {
  Request request(Request::WithPathAndBody{
      .path = path.path,
      .parameters = {},
      .bodyParams = HTTPBody::none(),
      .httpMethod = HTTPMethod::get,
      .isAuthenticationRequired = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .isLanguageRequired = true,
      .allowDeviceLocale = true,
      .environmentInfo = demoUserRequest.environmentInfo,
  });
  // The path's names are already encoded as segments; taking the text as encoded keeps an escaped
  // "/" or "%" in a name from being encoded a second time.
  if (!path.error && !request.buildError()) {
    try {
      request.urlComponents.setPercentEncodedPath(path.path);
    } catch (const std::invalid_argument&) {
    }
  }
  return request;
}

}  // namespace

void DemoUsersAPIService::loadDemoUsers(DemoUserRequest demoUserRequest,
                                        ResultCompletion<DemoUsers> completionHandler) {
  OMAPIService::loadAPI(DemoUsersAPIService(std::move(demoUserRequest)), std::move(completionHandler));
}

// Delegates so that the path is built once and serves both the request and `pathError_`. The
// request is copied, not moved, because the two arguments are evaluated in an unspecified order
// and the first still reads it.
DemoUsersAPIService::DemoUsersAPIService(DemoUserRequest demoUserRequest)
    : DemoUsersAPIService(demoUsersPath(demoUserRequest), demoUserRequest) {}

// `customUrlRequest` is declared before `demouserRequest` and so is initialised first, while the
// parameter is still intact. Swapping the two declarations would build the request from a
// moved-from value.
DemoUsersAPIService::DemoUsersAPIService(const DemoUsersPath& path, DemoUserRequest demoUserRequest)
    : customUrlRequest(demoUsersRequest(demoUserRequest, path)),
      demouserRequest(std::move(demoUserRequest)),
      pathError_(path.error) {}

Promise<DemoUsers> DemoUsersAPIService::execute() const {
  // Comes before the transport is created, so a bad name causes no network or cache access.
  if (pathError_) return Promise<DemoUsers>::rejected(*pathError_);
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  // Built now and moved into the continuation, which therefore needs nothing from this object when
  // the reply arrives.
  auto key = MetaTableKeys::demouser(demouserRequest.applinkName(), demouserRequest.environment());
  return transport->fetchDataWithHTTPResponse(customUrlRequest, customUrlRequest.retryForNetworkConnectionLost)
      .map(Promises::defaultQueue(), [key = std::move(key)](const HTTPDataResponse& reply) {
        // A reply that reports a failure, such as the code 2930 with an error text, throws here as
        // well and so does not reach the cache.
        DemoUsers users = DemoUserParser().parse(toJsonDict(reply.data));
        // Stored only once the reply has proved readable, so a bad reply never replaces a good one.
        DBManager::shared()->updateMeta(reply.data, key);
        return users;
      });
}

}  // namespace omcore
