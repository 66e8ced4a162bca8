#include "omcore/storage/ImageDownloadAPIService.h"

#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/core/ParsingError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Image.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/internal/MetaCache.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

namespace {

Request::WithURLComponents requestOptions(const std::string& filePath, std::optional<EnvironmentInfo> environmentInfo) {
  auto components = URLComponents::fromString(filePath);
  if (!components) throw Error(ParsingError::valueNotFound("URL"));
  std::shared_ptr<OMCoreFrameworkDelegate> delegate;
  if (auto manager = SDKManager::shared()) delegate = manager->sdkDelegate();
  return Request::WithURLComponents{
      .urlComponents = std::move(*components),
      .httpMethod = HTTPMethod::get,
      .httpHeaders = {},
      .authService = std::move(delegate),
      .bodyParams = {},
      .environmentInfo = std::move(environmentInfo),
      .shouldpassEnvironmentInfo = true,
  };
}

/// The cache's store for bytes that decode as an image, and nothing for any other: a page a proxy
/// answers with 200, or a file that is no image, would be read back as the image from then on
/// (and would replace the one kept before).
detail::ReplyCache imagesOnly(detail::ReplyCache cache) {
  return detail::ReplyCache{[store = std::move(cache.store)](const Data& body) {
    if (store && Image::fromData(body)) store(body);
  }};
}

}  // namespace

ImageDownloadAPIService::ImageDownloadAPIService(std::string filePath, int tag,
                                                 std::optional<EnvironmentInfo> environmentInfo)
    : customUrlRequest(requestOptions(filePath, std::move(environmentInfo))),
      filePath(std::move(filePath)),
      networkService(std::make_shared<NetworkService>(nullptr, false)),
      tag(tag) {}

Promise<Data> ImageDownloadAPIService::execute() const {
  Request request = customUrlRequest;
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return detail::RequestService<Data>{
      .request = std::move(request),
      .reader = detail::ReplyReader<Data>::response([](const Data& body, const HTTPURLResponse& response) {
        // An error page the transport lets through (404, 500, ...) is not the file: keeping it
        // would serve it as the image from then on.
        detail::requireSuccessfulStatus(response.statusCode);
        return body;
      }),
      // Written before anyone sees the bytes, so a read of the cache right after finds them.
      .cache = imagesOnly(detail::metaCache(MetaTableKeys::downloadedImage(filePath))),
      .transport = networkService,
  }.execute();
}

Promise<std::pair<Data, int>> ImageDownloadAPIService::executeWithTag() const {
  return execute().map([tag = tag](const Data& data) { return std::pair<Data, int>(data, tag); });
}

Promise<Data> ImageDownloadAPIService::readFromCache() const {
  return DBManager::shared()->fetchMeta(MetaTableKeys::downloadedImage(filePath));
}

Promise<std::pair<Data, int>> ImageDownloadAPIService::readFromCacheWithTag() const {
  return readFromCache().map([tag = tag](const Data& data) { return std::pair<Data, int>(data, tag); });
}

}  // namespace omcore
