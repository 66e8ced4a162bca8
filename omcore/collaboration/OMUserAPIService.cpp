#include "omcore/collaboration/OMUserAPIService.h"

#include <memory>
#include <mutex>
#include <utility>

#include "omcore/core/CaughtError.h"
#include "omcore/core/HTTPStatusError.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/Cacher.h"

namespace omcore {

namespace detail {

std::string contactsServerURL(const std::string& configuredURL) { return configuredURL; }

std::variant<Request, Error> profileImageRequest(const std::string& ouid) {
  auto manager = SDKManager::shared();
  auto delegate = manager ? manager->sdkDelegate() : nullptr;
  if (!delegate) return Error(CommonError::authError(AuthError::invalidAuthorization));
  std::string serverURL;
  try {
    serverURL = contactsServerURL(delegate->configuration().getContactsServerUrl());
  } catch (...) {
    return omcore::errorFromCurrentException();
  }
  Parameters parameters;
  parameters.set("fs", "thumb");
  parameters.set("ID", ouid);
  parameters.set("t", "user");
  return Request(Request::WithServerURL{
      .serverURL = std::move(serverURL),
      .path = "file/download",
      .parameters = std::move(parameters),
      .bodyParams = HTTPBody::none(),
      .httpMethod = HTTPMethod::get,
      .httpHeaders = {},
      .authService = std::move(delegate),
      .isAuthenticationRequired = true,
      .isLanguageRequired = false,
      .allowDeviceLocale = false,
      .timeout = std::nullopt,
      .retryForNetworkConnectionLost = false,
      .environmentInfo = std::nullopt,
  });
}

}  // namespace detail

namespace {

// The ouid names the cache file directly, so it must already be a safe base name: reducing it
// instead could make two users share one file.
bool isUsableFileName(const std::string& ouid) { return !ouid.empty() && safeFileName(ouid) == ouid; }

}  // namespace

Promise<std::optional<Image>> OMUserAPIService::fetchProfileImage(const std::string& ofOUID) {
  using Answer = Promise<std::optional<Image>>;
  if (!isUsableFileName(ofOUID)) return Answer::rejected(Error(RequestError::invalidRequest));

  auto request = detail::profileImageRequest(ofOUID);

  // A cache that throws (a folder that cannot be made) counts as a miss; the write reports it.
  std::optional<Data> cached;
  try {
    cached = Cacher::shared()->readDataWithFileName(ofOUID);
  } catch (...) {
    cached.reset();
  }
  if (cached) {
    if (auto image = Image::fromData(*cached)) return Answer::fulfilled(std::move(image));
  }

  if (auto* error = std::get_if<Error>(&request)) return Answer::rejected(*error);
  const Request& urlRequest = std::get<Request>(request);
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(urlRequest, false)
      .map(Promises::defaultQueue(), [ouid = ofOUID](const HTTPDataResponse& reply) -> std::optional<Image> {
        // An error page the transport lets through is not the user's picture, whatever it holds.
        if (reply.response.statusCode < 200 || reply.response.statusCode > 299) {
          throw Error(HTTPStatusError{reply.response.statusCode});
        }
        auto image = Image::fromData(reply.data);
        if (!image) return std::nullopt;
        // Throws `Error(FileError)`: the promise rejects and the earlier file stays whole.
        Cacher::shared()->saveWithFileName(reply.data, ouid);
        return image;
      });
}

}  // namespace omcore
