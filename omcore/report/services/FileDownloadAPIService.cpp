/*
 * Builds authenticated GET requests for files and runs them. For a file of a record, the
 * properties are first resolved to a report, a record and context query items; the file name taken
 * from the URL becomes a parameter, and the context and supplementary items follow it. A direct
 * download instead keeps the path and query of its URL and goes to the configured server. Problems
 * found while building are stored in the request as a failed path, so they surface through
 * `execute`, not in the constructor.
 */
#include "omcore/report/services/FileDownloadAPIService.h"

#include <algorithm>
#include <vector>

#include "omcore/core/SDKManager.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/URLSession.h"
#include "omcore/report/internal/FileReply.h"
#include "omcore/report/internal/ReportRequest.h"
#include "omcore/report/model/ReportHierarchy.h"
#include "omcore/core/internal/NotConfigured.h"

namespace omcore {

FileDownloadAPIService::FileDownloadAPIService(Request request) : customUrlRequest(std::move(request)) {}

namespace {

// Empty parts are skipped, so doubled and trailing slashes don't matter: "/images/photo.jpg/"
// gives "photo.jpg". A path of slashes alone gives "/", an empty path the empty text.
std::string lastPathComponentOf(const URLComponents& components) {
  const std::string path = components.path();
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    // `min` turns "not found" into the end of the path, so the last part is taken as well. Without
    // it, `end + 1` would wrap to 0 and the loop would start over forever.
    const auto end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return path.empty() ? "" : "/";
  return parts.back();
}

Request fileDownloadBaseRequest(const std::string& file, const ComponentProtocol& report,
                                const std::string& recordID, const std::string& fieldLinkName) {
  std::string filepath = file;
  // Drops each slash, not just the leading one that `fileName` may add: "/1719/photo.jpg" is sent
  // as "1719photo.jpg".
  std::erase(filepath, '/');
  Parameters parameters;
  parameters.set(std::string(FileDownloadAPIService::ParamKeys::filepath), filepath);
  return Request(Request::WithPath{
      .path = URLPathConstants::fileDownload(report.workSpaceName(), report.appLinkName(), report.linkName(),
                                             recordID, fieldLinkName),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::get,
      .isAuthenticationRequired = true,
  });
}

// Joins the items to the encoded query as text, so a name that is already there is sent again
// instead of being replaced. A request that already failed to build is left alone and keeps its
// error.
void appendQueryItems(Request& request, const std::vector<URLQueryItem>& items) {
  if (items.empty() || request.buildError()) return;
  const auto extra = detail::percentEncodedQuery(items);
  if (extra.empty()) return;
  const auto& existing = request.urlComponents.percentEncodedQuery();
  try {
    request.urlComponents.setPercentEncodedQuery(existing && !existing->empty() ? *existing + "&" + extra : extra);
  } catch (const std::exception&) {
    // Every value was encoded for the query above; a refusal would leave the query as it was.
  }
}

}  // namespace

std::string FileDownloadAPIService::fileName(std::string_view fileUrl) {
  auto components = URLComponents::fromString(fileUrl);
  if (!components) return "";
  if (auto items = components->queryItems()) {
    for (const auto& item : *items) {
      // The name only has to contain "filepath", so "myfilepath" matches too.
      if (item.name.find(ParamKeys::filepath) == std::string::npos) continue;
      if (item.value) return *item.value;
      // The first matching name decides: if it has no value, later items are not tried and the
      // path supplies the name.
      break;
    }
  }
  return "/" + lastPathComponentOf(*components);
}

FileDownloadAPIService::FileDownloadAPIService(std::string_view fileUrl,
                                               const FileDownloadAPIServiceProperties& properties)
    : customUrlRequest([&] {
        detail::RecordFileRoad road = detail::recordFileRoad(properties);
        if (!road.report) {
          // No report to address: the request carries the reason and sends nothing.
          return Request(Request::WithPath{.path = Request::Path(Result<EncodedPath>::failure(Error(UsageError{
                                               "a file download needs the report the file belongs to"})))});
        }
        // Uses the report and record of the resolved road, not those in `properties`: with a
        // hierarchy they are the parent's, and a base record can replace the record id.
        Request request =
            fileDownloadBaseRequest(fileName(fileUrl), *road.report, road.recordID, properties.fieldLinkName);
        std::vector<URLQueryItem> items = std::move(road.items);
        for (const auto& [name, value] : properties.supplementaryParameters) items.push_back({name, value});
        appendQueryItems(request, items);
        return request;
      }()) {}

FileDownloadAPIService FileDownloadAPIService::directDownload(std::string_view directDownloadURL) {
  std::string path;
  Parameters parameters;
  auto components = URLComponents::fromString(directDownloadURL);
  if (components) {
    path = components->path();
    if (auto items = components->queryItems(); items && !items->empty()) {
      for (const auto& item : *items) parameters.set(item.name, item.value);
    }
  }
  auto manager = SDKManager::shared();
  // Without a manager or a delegate there is nothing to authenticate with; that becomes the stored
  // problem.
  std::shared_ptr<OMCoreFrameworkDelegate> delegate = manager ? manager->sdkDelegate() : nullptr;
  std::string serverURL;
  std::optional<Error> problem;
  if (!delegate) {
    problem = detail::notConfigured();
  } else {
    try {
      serverURL = manager->configuration().mintaraURL;
    } catch (const Error& error) {
      problem = error;
    }
  }
  // A stored problem takes the place of the path, so a `serverURL` left empty by the failure is
  // not what the caller gets to see. Language and locale are switched off to keep the query as the
  // URL gave it.
  Request request(Request::WithServerURL{
      .serverURL = serverURL,
      .path = problem ? Request::Path(Result<EncodedPath>::failure(*problem)) : Request::Path(path),
      .parameters = std::move(parameters),
      .httpMethod = HTTPMethod::get,
      .authService = delegate,
      .isAuthenticationRequired = true,
      .isLanguageRequired = false,
      .allowDeviceLocale = false,
  });
  return FileDownloadAPIService(std::move(request));
}

Promise<Data> FileDownloadAPIService::execute() const {
  // Works on a copy: the size limit is read at each call and `customUrlRequest` stays unchanged,
  // so the same service can be executed again.
  Request request = customUrlRequest;
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return detail::RequestService<Data>{
      .request = std::move(request),
      // The bytes become a file; an error page the transport lets through (404, 500) is none.
      .reader = detail::ReplyReader<Data>::response(&detail::fileReplyBody),
  }.execute();
}

}  // namespace omcore
