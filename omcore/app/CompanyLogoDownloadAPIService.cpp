#include "omcore/app/CompanyLogoDownloadAPIService.h"

#include <memory>
#include <string_view>

#include "omcore/app/AppRequest.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/platform/FileLocations.h"

namespace omcore {

namespace {

detail::PreparedRequest logoRequest(const std::string& workspaceName) {
  return detail::appRequest({
      .encodedPath = [workspaceName] { return "/api/v2/" + detail::pathSegment(workspaceName) + "/companylogo"; },
      .isLanguageRequired = true,
      .allowDeviceLocale = false,
      .retryForNetworkConnectionLost = true,
  });
}

Promise<CompanyLogoAPIResponse> download(const Request& request, const std::optional<Error>& pathError) {
  if (pathError) return Promise<CompanyLogoAPIResponse>::rejected(*pathError);
  auto transport = std::make_shared<NetworkService>(nullptr, false);
  return transport->fetchDataWithHTTPResponse(request, true).map([](const HTTPDataResponse& reply) {
    return companyLogoResponse(reply.data, reply.response);
  });
}

}  // namespace

CompanyLogoAPIResponse companyLogoResponse(const Data& body, const HTTPURLResponse& response) {
  auto disposition = response.value("Content-Disposition");
  if (!disposition) throw Error(NetworkError::invalidResponse);
  std::string_view value = *disposition;
  // The last non-empty run between "=" characters.
  std::string_view last;
  bool found = false;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find('=', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) {
      last = value.substr(start, end - start);
      found = true;
    }
    start = end + 1;
  }
  if (!found) throw Error(NetworkError::invalidResponse);
  while (!last.empty() && last.front() == '"') last.remove_prefix(1);
  while (!last.empty() && last.back() == '"') last.remove_suffix(1);
  // The name comes from the server and may end up as a file name on the host's side.
  std::string fileName = last.empty() ? std::string() : safeFileName(last);
  return CompanyLogoAPIResponse{std::move(fileName), body};
}

CompanyLogoDownloadAPIService::CompanyLogoDownloadAPIService(std::string workspaceName)
    : CompanyLogoDownloadAPIService(workspaceName, logoRequest(workspaceName)) {}

CompanyLogoDownloadAPIService::CompanyLogoDownloadAPIService(std::string workspaceName,
                                                             detail::PreparedRequest prepared)
    : workspaceName(std::move(workspaceName)),
      customUrlRequest(std::move(prepared.request)),
      pathError_(std::move(prepared.pathError)) {}

Promise<CompanyLogoAPIResponse> CompanyLogoDownloadAPIService::execute() {
  return download(customUrlRequest, pathError_);
}

Promise<CompanyLogoAPIResponse> CompanyLogoDownloadAPIHandler::getLogo(const std::string& forWorkSpaceName) {
  CompanyLogoDownloadAPIService service(forWorkSpaceName);
  return service.execute();
}

}  // namespace omcore
