/*
 * Looks in the AR cache for marker images, model scenes and thumbnails, downloads what is not
 * there and stores it; it also reads AR set replies and builds the request for a model's file URL.
 * A cache hit gives an already fulfilled promise and sends nothing. On a miss, a continuation on
 * the background queue does the storing, so the caller's promise settles only after the store has
 * been tried.
 */
#include "omcore/media/internal/ARDownloads.h"

#include <nlohmann/json.hpp>

#include <utility>
#include <variant>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/page/PlatformHosts.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/URLSession.h"
#include "omcore/report/internal/FileReply.h"

namespace omcore::detail {

namespace {

DispatchQueue backgroundQueue() { return DispatchQueue::global(DispatchQueue::QoS::background); }

// Changes only ASCII letters, whatever the locale, which is enough for a URL scheme: "HTTPS"
// becomes "https".
std::string lowercased(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Carries the error in the request's path, so the caller still gets a Request and meets the error
// when it is sent.
Request refusedRequest(Error error) {
  return Request(Request::WithPath{.path = Request::Path(Result<EncodedPath>::failure(std::move(error)))});
}

}  // namespace

// The ids 3, 7 and 12 give "3,7,12", and no ids give the empty text; order and duplicates stay as
// given.
std::string arSetIdsText(const std::vector<std::int64_t>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ids[i]);
  }
  return text;
}

std::vector<ARSet> arSetsFromReply(const JSON& reply) {
  const JSONDictionary dict(reply);
  const std::optional<std::int64_t> code = dict.integer("code");
  if (!code) throw Error(CommonError::networkError(NetworkError::invalidResponse));
  if (*code != 3000) throw Error(FormError::invalidData());
  const auto elements = dict.array<JSONDictionary>("ar_sets");
  if (!elements) throw Error(FormError::invalidData());
  std::vector<ARSet> sets;
  sets.reserve(elements->size());
  for (const auto& element : *elements) {
    // An element that does not read does not fail the others, so the result can be shorter than
    // the list, or empty.
    if (auto set = ARSet::fromDictionary(element)) sets.push_back(std::move(*set));
  }
  return sets;
}

std::string fileStoreParameters(std::vector<std::pair<std::string, std::string>> entries,
                                std::optional<Environment> environment) {
  JSON object = JSON::object();
  for (auto& [key, value] : entries) object[key] = std::move(value);
  if (environment) object["environment"] = std::string(rawValue(*environment));
  // The library checks UTF-8 when it writes the text, not when a value is assigned, so the try has
  // to surround dump().
  try {
    return object.dump();
  } catch (const nlohmann::json::exception&) {
    return "";  // a name that is not UTF-8
  }
}

Request modelFileRequest(const std::string& fileURL, const std::string& fileStoreHeader) {
  auto components = URLComponents::fromString(fileURL);
  // A text that does not parse and a URL without a scheme both give "" here, which the check below
  // refuses just as it refuses "file".
  const std::string scheme = components ? lowercased(components->scheme().value_or("")) : "";
  const auto host = components ? components->host() : std::nullopt;
  // Server data names this URL: it must never read a local file or go anywhere but the web.
  if (!components || (scheme != "https" && scheme != "http") || !host || host->empty()) {
    return refusedRequest(Error(CommonError::responseError(ResponseError::invalidURL)));
  }
  auto manager = SDKManager::shared();
  Request request(Request::WithURLComponents{
      .urlComponents = std::move(*components),
      .httpMethod = HTTPMethod::get,
      .httpHeaders = {HTTPHeader{"x-nimbra-extra", fileStoreHeader}},
      .authService = manager ? manager->sdkDelegate() : nullptr,
  });
  // The user's token goes to the platform's own origins only (scheme, host and port), over TLS.
  request.isAuthenticationRequired = PlatformHosts::isPlatformOrigin(scheme, *host, request.urlComponents.port(), true);
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return request;
}

Promise<Data> sendFileDownload(Request request) {
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return RequestService<Data>{
      .request = std::move(request),
      // An error page (404, 500) is no archive, image or file: it must never be cached as one.
      .reader = ReplyReader<Data>::response(&fileReplyBody),
  }.execute();
}

Promise<ARMarkerMap> downloadARMarkers(Request request, std::vector<ARSet> sets,
                                       std::weak_ptr<ARCacherDelegate> delegate) {
  if (sets.empty()) return Promise<ARMarkerMap>::fulfilled(ARMarkerMap{});
  auto cacher = ARCacher::shared();
  try {
    // All or nothing: if one marker of ten cannot be read, this throws and the archive with all of
    // them is downloaded.
    return Promise<ARMarkerMap>::fulfilled(cacher->readMarkers(sets));
  } catch (const Error&) {
    // A marker missing or unreadable: the whole archive comes again.
  }
  // The delegate stays weak while the download runs and is locked only for the store; if it is
  // gone by then, the store still runs with a null delegate.
  return sendFileDownload(std::move(request))
      .then(backgroundQueue(), [cacher, sets = std::move(sets), delegate](const Data& archive) {
        // The flush runs in the store's turn, so it never removes what another store is placing.
        return cacher->flushAndSaveMarkers(archive, sets, delegate.lock());
      });
}

Promise<Data> downloadARModel(Request request, std::string path, std::weak_ptr<ARCacherDelegate> delegate) {
  auto cacher = ARCacher::shared();
  if (auto cached = cacher->readModelData(path)) return Promise<Data>::fulfilled(std::move(*cached));
  return sendFileDownload(std::move(request))
      .then(backgroundQueue(), [cacher, path = std::move(path), delegate](const Data& archive) {
        // The caller receives what saveModelData returns, not the bytes of the downloaded archive.
        return cacher->saveModelData(archive, path, delegate.lock());
      });
}

std::optional<Data> cachedARThumbnail(const std::string& key) { return ARCacher::shared()->readThumbnailData(key); }

Promise<Data> keepARThumbnail(Promise<Data> download, std::string key) {
  // Runs only for a download that succeeded, so a failure is never stored as a thumbnail. The
  // bytes are returned even when saving them throws an Error.
  return download.map(backgroundQueue(), [key = std::move(key)](const Data& bytes) {
    try {
      ARCacher::shared()->saveThumbnailData(bytes, key);
    } catch (const Error&) {
      // A thumbnail that cannot be kept is downloaded again next time.
    }
    return bytes;
  });
}

// Takes a function rather than a promise, so a cached thumbnail starts no download.
Promise<Data> arThumbnail(const std::string& key, std::function<Promise<Data>()> download) {
  if (auto cached = cachedARThumbnail(key)) return Promise<Data>::fulfilled(std::move(*cached));
  return keepARThumbnail(download(), key);
}

}  // namespace omcore::detail
