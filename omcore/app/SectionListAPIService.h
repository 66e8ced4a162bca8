#pragma once

#include <memory>
#include <optional>

#include "omcore/app/Application.h"
#include "omcore/app/SectionList.h"
#include "omcore/core/Environment.h"
#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the section list of one app. Created for one call, held by `std::shared_ptr`, run
/// through `OMAPIService::loadAPI`.
class OMCORE_API SectionListAPIService {
 public:
  using ResultType = SectionList;

  /// Builds a transport of its own and the request: GET "/api/v2/<workspace>/<app>/sections" with
  /// "complete", "id_required", "isRTLRequired" = "true" and "omversion" = "2.1", then the language
  /// and device-locale items; the device-information header of its own (so "om_device_info" goes
  /// out twice, combined into one field); the given environment; one retry on a lost connection.
  SectionListAPIService(Application application, std::optional<EnvironmentInfo> environmentInfo,
                        bool shouldCacheResponse);
  SectionListAPIService(const SectionListAPIService&) = delete;
  SectionListAPIService& operator=(const SectionListAPIService&) = delete;

  /// Sends `customUrlRequest` through `networkService` and parses the reply with
  /// `SectionListParser` (the app and environment given here). With `shouldCacheResponse`, a reply
  /// that parses is stored under `MetaTableKeys::sectionList(workspace, app link name, environmentInfo)`; one
  /// that does not is not stored, so it never replaces a good list. Rejects with the transport's
  /// error, `ResponseError::invalidJSON` for a body that is not a JSON object, or the parser's error.
  Promise<SectionList> execute();

  std::shared_ptr<NetworkServiceProtocol> networkService;
  /// Set it before `execute()` to change what is sent.
  Request customUrlRequest;
  Application application;
  std::optional<EnvironmentInfo> environmentInfo;
  bool shouldCacheResponse;
};

}  // namespace omcore
