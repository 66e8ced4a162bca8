#pragma once

// How the app-level services build and read their requests.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/core/HTTPHeader.h"
#include "omcore/core/HTTPMethod.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/JSON.h"

namespace omcore {
struct MetaTableKeys;
}

namespace omcore::detail {

struct AppRequestOptions {
  /// Makes the percent-encoded path (from `URLPathConstants::getPath()` or
  /// `detail::pathSegment`); it may throw `Error` for a name that cannot be sent. A path without a
  /// leading "/" gets one.
  std::function<std::string()> encodedPath;
  Parameters parameters{};
  HTTPMethod httpMethod = HTTPMethod::get;
  /// The service's own headers, sent before the environment headers and the fixed ones.
  std::vector<HTTPHeader> httpHeaders{};
  bool isLanguageRequired = true;
  bool allowDeviceLocale = true;
  bool retryForNetworkConnectionLost = false;
  std::optional<EnvironmentInfo> environmentInfo{};
};

/// A request with the reason it must not be sent, if there is one.
struct PreparedRequest {
  Request request;
  /// Set when the path could not be made (a name that is "." or "..", or not UTF-8): the request
  /// then has the path "/" and the service rejects with this error instead of sending it.
  std::optional<Error> pathError;
};

/// An authenticated request to the configured platform server (`SDKManager::shared()`'s delegate
/// gives the server URL, the language, the environment and, at send time, the token). Before the
/// host has configured the framework the request records why it cannot be sent, and sending it
/// fails with that reason. The path is set as encoded text, so the names in it are escaped once.
PreparedRequest appRequest(AppRequestOptions options);

/// The reply body as a JSON object; throws `ResponseError::invalidJSON` for anything else.
JSON replyObject(const Data& body);

/// Stores `body` in the metadata cache under `key`. A failure is printed by the cache and never
/// reaches the caller.
void storeReply(const Data& body, const MetaTableKeys& key) noexcept;

}  // namespace omcore::detail
