#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/app/Component.h"
#include "omcore/core/Environment.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"

namespace omcore {

/// Fetches the descriptors of chosen components of one app by their link names. A value: run
/// through `OMAPIService::loadAPI`; nothing is cached.
struct OMCORE_API ComponentsAPIService {
  using ResultType = std::vector<Component>;

  /// Builds the request: GET "/api/v2/<workspace>/<app>/components" with "id_required" = "true",
  /// "complete" = "true" and "components" = the names joined with "," (the empty text for none),
  /// then the language and device-locale items; the given environment; no retry. A null
  /// `application` is the request's build error (`RequestError::invalidRequest`): `execute()`
  /// rejects with it.
  ComponentsAPIService(std::shared_ptr<const ApplicationProtocol> application, std::vector<std::string> componentLinkNames,
                       std::optional<EnvironmentInfo> environmentInfo);

  /// Sends the request on a transport made for this call and parses the reply with
  /// `ComponentsParser`. Rejects with the transport's error, `ResponseError::invalidJSON` for a
  /// body that is not a JSON object, or the parser's error.
  Promise<std::vector<Component>> execute() const;

  Request customUrlRequest;
  std::vector<std::string> componentLinkNames;
  std::shared_ptr<const ApplicationProtocol> application;
  std::optional<EnvironmentInfo> environmentInfo;
};

}  // namespace omcore
