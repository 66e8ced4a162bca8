#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "omcore/core/Environment.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Downloads one image or file by its URL and keeps the bytes, when they decode as an image, in the
/// metadata cache under `MetaTableKeys::downloadedImage` of the URL text, so that they can be read
/// back without a network. One value per call, run through `OMAPIService::loadAPI` or directly.
struct OMCORE_API ImageDownloadAPIService {
  using ResultType = Data;

  /// Builds the authenticated GET request of `filePath` (the host delegate of
  /// `SDKManager::shared()` gives the token; none before the framework is configured), sent with
  /// the environment selection of `environmentInfo`, on a transport of its own. Throws
  /// `ParsingError::valueNotFound("URL")` when `filePath` does not parse as URL components.
  ImageDownloadAPIService(std::string filePath, int tag, std::optional<EnvironmentInfo> environmentInfo);

  /// Sends the request; once the reply is in, stores its bytes in the metadata cache when they
  /// decode as an image (`Image::fromData`; other bytes are not kept and leave an earlier row as
  /// it is; a failed write is reported there and does not fail the download) and fulfils with
  /// them. Transport and
  /// HTTP errors reject unchanged and store nothing; a reply whose status is outside 200-299 that
  /// the transport lets through (404, 500, ...) rejects with `HTTPStatusError` and stores nothing.
  Promise<Data> execute() const;
  /// The same, fulfilling with the bytes and `tag`.
  Promise<std::pair<Data, int>> executeWithTag() const;
  /// The bytes stored under the URL text; rejects with `OfflineError::noRecordFound` when there
  /// are none.
  Promise<Data> readFromCache() const;
  /// The same, fulfilling with the bytes and `tag`.
  Promise<std::pair<Data, int>> readFromCacheWithTag() const;

  Request customUrlRequest;
  /// The URL text exactly as given; also the cache key.
  std::string filePath;
  std::shared_ptr<NetworkService> networkService;
  /// Chosen by the caller, handed back by the tagged operations.
  int tag = 0;
};

}  // namespace omcore
