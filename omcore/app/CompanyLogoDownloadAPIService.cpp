/*
 * Fetches a workspace's logo and turns the reply into a file name plus bytes. The handler builds a
 * service whose constructor prepares the request. execute() then sends a copy of that request and
 * passes the reply to companyLogoResponse, which needs a usable header but does not inspect the
 * body.
 */
#include "omcore/app/CompanyLogoDownloadAPIService.h"

#include <memory>
#include <string_view>

#include "omcore/core/MintaraError.h"
#include "omcore/core/internal/RequestService.h"
#include "omcore/platform/FileLocations.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

CompanyLogoAPIResponse companyLogoResponse(const Data& body, const HTTPURLResponse& response) {
  auto disposition = response.value("Content-Disposition");
  if (!disposition) throw Error(NetworkError::invalidResponse);
  std::string_view value = *disposition;
  // The last non-empty run between "=" characters.
  std::string_view last;
  // Separates a header with no parts at all from one whose last part is only quotes: filename=""
  // sets it and yields an empty name, not an error.
  bool found = false;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find('=', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) {
      last = value.substr(start, end - start);
      found = true;
    }
    // Steps past the "=", so "a==" gives "a" and then empty runs, which leave last at "a".
    start = end + 1;
  }
  if (!found) throw Error(NetworkError::invalidResponse);
  while (!last.empty() && last.front() == '"') last.remove_prefix(1);
  while (!last.empty() && last.back() == '"') last.remove_suffix(1);
  // The name comes from the server and may end up as a file name on the host's side.
  std::string fileName = last.empty() ? std::string() : safeFileName(last);
  return CompanyLogoAPIResponse{std::move(fileName), body};
}

// The member copies the name before the path moves it away; this relies on workspaceName being
// declared before customUrlRequest.
CompanyLogoDownloadAPIService::CompanyLogoDownloadAPIService(std::string workspaceName)
    : workspaceName(workspaceName),
      customUrlRequest(Request::WithPathAndBody{.path = URLPathConstants::companyLogo(std::move(workspaceName)),
                                                .retryForNetworkConnectionLost = true,
                                                .allowDeviceLocale = false}) {}

Promise<CompanyLogoAPIResponse> CompanyLogoDownloadAPIService::execute() {
  Request request = customUrlRequest;
  // The logo is always tried once more on a lost connection, whatever request is set.
  request.retryForNetworkConnectionLost = true;
  request.maximumBodyLength = URLSession::limits().fileDownloadBodyLength;
  return detail::RequestService<CompanyLogoAPIResponse>{
      .request = std::move(request),
      .reader = detail::ReplyReader<CompanyLogoAPIResponse>::response(companyLogoResponse),
  }.execute();
}

Promise<CompanyLogoAPIResponse> CompanyLogoDownloadAPIHandler::getLogo(const std::string& forWorkSpaceName) {
  // This local ends with the call, which is fine because execute() hands on its own copy of the
  // request.
  CompanyLogoDownloadAPIService service(forWorkSpaceName);
  return service.execute();
}

}  // namespace omcore
