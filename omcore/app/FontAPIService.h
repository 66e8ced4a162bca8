#pragma once

#include <memory>
#include <optional>
#include <string>

#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the details of a custom font an app's theme names (GET "/api/v2/fontdetails" with
/// "font_name"). Held by `std::shared_ptr`; runs once.
class OMCORE_API FontAPIService {
 public:
  using ResultType = std::optional<JSON>;

  /// Builds the request now (no language item, no retry) and a transport of its own.
  explicit FontAPIService(const std::string& fontName);
  FontAPIService(const FontAPIService&) = delete;
  FontAPIService& operator=(const FontAPIService&) = delete;

  /// Fulfils with the object under "response" as it is, or with nothing when "response" is not an
  /// object; the reply's "code" is not examined. Rejects with the transport's error or with
  /// `ResponseError::invalidJSON` for a body that is not a JSON object.
  Promise<std::optional<JSON>> execute();

  /// Replaceable before `execute()` (a test's transport, for example).
  std::shared_ptr<NetworkServiceProtocol> networkService;
  Request customUrlRequest;
};

}  // namespace omcore
