#include "omcore/core/VRMintaraAPIService.h"

#include <memory>
#include <utility>

#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

void VRMintaraAPIService::logoutVRMintaraAuthtoken(const std::string& accountsDomain, const std::string& authToken,
                                                   ResultCompletion<bool> completionHandler) {
  Parameters parameters;
  parameters.set("authtoken", authToken);

  auto manager = SDKManager::shared();
  const Request request(Request::WithServerURL{
      .serverURL = "https://" + accountsDomain,
      .path = "/apiauthtoken/delete",
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::none(),
      .httpMethod = HTTPMethod::get,
      .httpHeaders = {},
      // Only asked for the environment: the request is anonymous, so no token is fetched.
      .authService = manager ? manager->sdkDelegate() : nullptr,
      .isAuthenticationRequired = false,
      .isLanguageRequired = false,
      .allowDeviceLocale = true,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = std::nullopt,
  });

  auto transport = std::make_shared<NetworkService>(nullptr, false);
  auto signedOut = transport->fetchDataWithHTTPResponse(request, request.retryForNetworkConnectionLost)
                       .map(Promises::defaultQueue(), [](const HTTPDataResponse& reply) {
                         // Only a 2xx reply means the token is gone; a 403 or a 500 that the status
                         // mapping lets through is a failure the host can read the status of.
                         const long status = reply.response.statusCode;
                         if (status < 200 || status > 299) throw Error(HTTPStatusError{status});
                         if (!detail::isValidUTF8(stringFromData(reply.data))) {
                           throw Error(ResponseError::invalidString);
                         }
                         return true;
                       });
  detail::deliverOutcome(signedOut, std::move(completionHandler));
}

}  // namespace omcore
