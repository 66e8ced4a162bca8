#include "omcore/report/internal/ReportFileDownloads.h"

#include <memory>
#include <utility>

#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/StatusRecordingSession.h"
#include "omcore/platform/Image.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/URLSession.h"
#include "omcore/report/services/FileDownloadAPIService.h"
#include "omcore/storage/Cacher.h"
#include "omcore/core/internal/NotConfigured.h"

namespace omcore::detail {

namespace {

std::optional<std::string> lowercaseScheme(const URLComponents& components) {
  auto scheme = components.scheme();
  if (!scheme) return std::nullopt;
  for (char& c : *scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

bool isWebScheme(const std::optional<std::string>& scheme) { return scheme == "https" || scheme == "http"; }

/// A link the library fetches as it is (the plain download): http or https with a host. No other
/// scheme: a link from a reply must never read a local file.
bool isReportFileWebURL(const std::string& url) {
  auto components = URLComponents::fromString(url);
  if (!components || !isWebScheme(lowercaseScheme(*components))) return false;
  return components->host() && !components->host()->empty();
}

/// A link that only names a file on the configured platform, which is what is asked (the report's
/// download endpoint with the link's file name, or a subform image's path and query): a path
/// without scheme, as the platform gives its own files, or an http or https link. `names` tells
/// whether it names anything there; a link that names nothing is no file.
bool isPlatformFileLink(const std::string& url, bool (*names)(const std::string& url, const URLComponents& components)) {
  auto components = URLComponents::fromString(url);
  if (!components) return false;
  auto scheme = lowercaseScheme(*components);
  if (scheme && !isWebScheme(scheme)) return false;
  return names(url, *components);
}

bool namesAFileName(const std::string& url, const URLComponents&) {
  const std::string name = FileDownloadAPIService::fileName(url);
  return name.find_first_not_of('/') != std::string::npos;
}

bool namesAPath(const std::string&, const URLComponents& components) {
  return components.path().find_first_not_of('/') != std::string::npos;
}

/// The cached bytes of `url`; a lookup that throws (a host delegate that throws while the key is
/// made) counts as a miss.
std::optional<Data> cachedReportFile(const std::shared_ptr<Cacher>& cacher, const std::string& url) {
  try {
    return cacher->readDataForSourceUrl(url);
  } catch (...) {
    rethrowIfNotAFailure();
  }
  return std::nullopt;
}

/// Keeps the bytes under the URL, then answers; a failed store leaves the answer as it is.
void keepAndDeliver(Promise<Data> download, std::shared_ptr<Cacher> cacher, std::string url,
                    ResultCompletion<Data> completion) {
  std::move(download)
      .map(Promises::defaultQueue(),
           [cacher, url, completion](const Data& data) {
             try {
               cacher->save(data, url, Image::fromData(data) ? std::optional<std::string>("jpg") : std::nullopt);
             } catch (...) {
               rethrowIfNotAFailure();
             }
             deliverResult(completion, Result<Data>::success(data));
           })
      .catchError(Promises::defaultQueue(),
                  [completion](const Error& error) { deliverResult(completion, Result<Data>::failure(error)); })
      .discardResult();
}

/// The cache to use, or nothing when the call was answered at once (not configured, cache hit).
std::shared_ptr<Cacher> cacheOrAnswer(const std::string& url, const ResultCompletion<Data>& completion) {
  if (!SDKManager::shared()) {
    deliverResult(completion, Result<Data>::failure(detail::notConfigured()));
    return nullptr;
  }
  auto cacher = Cacher::shared();
  if (auto cached = cachedReportFile(cacher, url)) {
    deliverResult(completion, Result<Data>::success(std::move(*cached)));
    return nullptr;
  }
  return cacher;
}

Promise<Data> plainFileDownload(const std::string& url) {
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  auto session = std::make_shared<StatusRecordingSession>(transport->urlSession());
  URLRequest request(url, 60.0);
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return refuseErrorStatus(NetworkService::withSession(session)->fetchData(request), session);
}

}  // namespace

void downloadRecordValueFile(const RecordValue& value, ResultCompletion<Data> completion) {
  const auto* file = value.value.getIf<RecordFile>();
  if (!file) {
    deliverResult(completion, Result<Data>::failure(ReportError::invalidRecordValue()));
    return;
  }
  downloadReportFile(file->valueUrl, file->apiServiceProperties, std::move(completion));
}

void downloadReportFile(const std::string& url, const std::optional<FileDownloadAPIServiceProperties>& properties,
                        ResultCompletion<Data> completion) {
  if (properties ? !isPlatformFileLink(url, namesAFileName) : !isReportFileWebURL(url)) {
    deliverResult(completion, Result<Data>::failure(CommonError::responseError(ResponseError::invalidURL)));
    return;
  }
  auto cacher = cacheOrAnswer(url, completion);
  if (!cacher) return;
  Promise<Data> download = properties ? FileDownloadAPIService(url, *properties).execute() : plainFileDownload(url);
  keepAndDeliver(std::move(download), std::move(cacher), url, std::move(completion));
}

void downloadSubFormFile(const std::string& url, ResultCompletion<Data> completion) {
  if (!isPlatformFileLink(url, namesAPath)) {
    deliverResult(completion, Result<Data>::failure(CommonError::responseError(ResponseError::invalidURL)));
    return;
  }
  auto cacher = cacheOrAnswer(url, completion);
  if (!cacher) return;
  keepAndDeliver(FileDownloadAPIService::directDownload(url).execute(), std::move(cacher), url, std::move(completion));
}

void searchLocations(const std::string& searchText, std::int64_t limit,
                     ResultCompletion<std::vector<LocationInfo>> completion) {
  using Places = std::vector<LocationInfo>;
  auto manager = SDKManager::shared();
  if (!manager || !manager->sdkDelegate()) {
    deliverResult(completion, Result<Places>::failure(detail::notConfigured()));
    return;
  }
  std::optional<std::string> key;
  try {
    key = manager->configuration().mapsAPIKey;
  } catch (...) {
    deliverResult(completion, Result<Places>::failure(exported::errorFromCurrentException()));
    return;
  }
  if (!key || key->empty()) {
    deliverResult(completion, Result<Places>::failure(CommonError::requestError(RequestError::invalidURL)));
    return;
  }
  ReportMapsAPIService service(searchText, std::to_string(limit), *key);
  if (const auto& problem = service.customUrlRequest.buildError()) {
    deliverResult(completion, Result<Places>::failure(*problem));
    return;
  }
  loadAPI(std::move(service), std::move(completion));
}

}  // namespace omcore::detail
