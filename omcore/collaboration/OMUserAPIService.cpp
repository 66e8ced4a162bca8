#include "omcore/collaboration/OMUserAPIService.h"

#include <memory>
#include <mutex>
#include <utility>

#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/storage/Cacher.h"
#include "omcore/core/internal/NotConfigured.h"

namespace omcore {

namespace detail {

std::string contactsServerURL(const std::string& configuredURL) { return configuredURL; }

std::variant<Request, Error> profileImageRequest(const std::string& ouid) {
  auto manager = SDKManager::shared();
  auto delegate = manager ? manager->sdkDelegate() : nullptr;
  if (!delegate) return notConfigured();
  std::string serverURL;
  try {
    serverURL = contactsServerURL(delegate->configuration().getContactsServerUrl());
  } catch (...) {
    return exported::errorFromCurrentException();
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
  } catch (const Error&) {
    cached.reset();
  }
  if (cached) {
    if (auto image = Image::fromData(*cached)) return Answer::fulfilled(std::move(image));
  }

  if (auto* error = std::get_if<Error>(&request)) return Answer::rejected(*error);
  return detail::RequestService<std::optional<Image>>{
      .request = std::get<Request>(std::move(request)),
      .reader = detail::ReplyReader<std::optional<Image>>::response(
          [ouid = ofOUID](const Data& body, const HTTPURLResponse& response) -> std::optional<Image> {
            // An error page the transport lets through is not the user's picture, whatever it holds.
            detail::requireSuccessfulStatus(response.statusCode);
            auto image = Image::fromData(body);
            if (!image) return std::nullopt;
            // Throws `Error(FileError)`: the promise rejects and the earlier file stays whole.
            Cacher::shared()->saveWithFileName(body, ouid);
            return image;
          }),
  }.execute();
}

}  // namespace omcore
