#include "omcore/core/VRMintaraAPIService.h"

#include <memory>
#include <utility>

#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/APIRunner.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

void VRMintaraAPIService::logoutVRMintaraAuthtoken(const std::string& accountsDomain, const std::string& authToken,
                                                   ResultCompletion<bool> completionHandler) {
  Parameters parameters;
  parameters.set("authtoken", authToken);

  auto manager = SDKManager::shared();
  Request request(Request::WithServerURL{
      .serverURL = "https://" + accountsDomain,
      .path = "/apiauthtoken/delete",
      .parameters = std::move(parameters),
      // Only asked for the environment: the request is anonymous, so no token is fetched.
      .authService = manager ? manager->sdkDelegate() : nullptr,
      .isAuthenticationRequired = false,
      .isLanguageRequired = false,
  });

  auto signedOut = detail::RequestService<bool>{
      .request = request,
      .reader = detail::ReplyReader<bool>::response([](const Data& body, const HTTPURLResponse& response) {
        // Only a 2xx reply means the token is gone; a 403 or a 500 that the status mapping lets
        // through is a failure the host can read the status of.
        detail::requireSuccessfulStatus(response.statusCode);
        if (!detail::isValidUTF8(stringFromData(body))) throw Error(ResponseError::invalidString);
        return true;
      }),
  }.execute();
  detail::deliverOutcome(signedOut, std::move(completionHandler));
}

}  // namespace omcore
