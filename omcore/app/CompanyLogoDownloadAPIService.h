#pragma once

#include <optional>
#include <string>

#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

/// A workspace's company logo: the file name its reply names and the bytes as received.
struct OMCORE_API CompanyLogoAPIResponse {
  /// A safe base name (no folder part, no "..", no control characters); empty when the server
  /// names an empty file.
  std::string fileName;
  Data data;

  friend bool operator==(const CompanyLogoAPIResponse&, const CompanyLogoAPIResponse&) = default;
};

/// Downloads the company logo of a workspace (GET "/api/v2/<workspace>/companylogo"). Held by
/// `std::shared_ptr`; runs once.
class OMCORE_API CompanyLogoDownloadAPIService {
 public:
  using ResultType = CompanyLogoAPIResponse;

  /// Builds the request now: language item on, no device locale, one retry on a lost connection.
  explicit CompanyLogoDownloadAPIService(std::string workspaceName);
  CompanyLogoDownloadAPIService(const CompanyLogoDownloadAPIService&) = delete;
  CompanyLogoDownloadAPIService& operator=(const CompanyLogoDownloadAPIService&) = delete;

  /// Sends `customUrlRequest` (as it is at this call) on a transport of its own and builds the
  /// response with `companyLogoResponse`. Transport errors reject unchanged; a workspace name that
  /// is "." or ".." rejects with `RequestError::invalidURL` and sends nothing.
  Promise<CompanyLogoAPIResponse> execute();

  std::string workspaceName;
  /// Set it before `execute()` to change what is sent.
  Request customUrlRequest;
};

/// The host's entry point for the logo.
class OMCORE_API CompanyLogoDownloadAPIHandler {
 public:
  static Promise<CompanyLogoAPIResponse> getLogo(const std::string& forWorkSpaceName);
};

/// The logo from one reply. The file name comes from "Content-Disposition": the value is split at
/// every "=", empty parts dropped, and the last part taken with its leading and trailing double
/// quotes removed, then reduced to a safe base name (`safeFileName`; an empty name stays empty).
/// Throws `Error` holding `NetworkError::invalidResponse` when the header is missing or holds only
/// "=" characters. The body is taken as it is.
OMCORE_API CompanyLogoAPIResponse companyLogoResponse(const Data& body, const HTTPURLResponse& response);

}  // namespace omcore
