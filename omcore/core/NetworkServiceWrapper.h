#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLComponents.h"

namespace omcore {

/// Sends a request the library has no dedicated service for, with the library's server URL,
/// access token, language items, environment headers and transport, and hands back the raw reply.
///
///     auto service = std::make_shared<NetworkServiceWrapper>("data/list?a=1", "", headers, "GET",
///                                                            true, true);
///     OMAPIService::loadAPI(service, [](Result<HTTPRawDataResponse> result) { ... });
///
/// No HTTP status is turned into an error: a 401 or a 500 fulfils like a 200, with its body (which
/// may be absent) and its response. `execute()` rejects only when the request cannot be built or
/// sent (no token, an invalid URL, a header the session refuses) or with the platform's error of
/// the transfer, unchanged. There is no reachability check.
///
/// A reference type, shared between threads: `customUrlRequest` is read and replaced under a lock,
/// and each `execute()` sends the request as it is at that moment.
class OMCORE_API NetworkServiceWrapper {
 public:
  using ResultType = HTTPRawDataResponse;

  /// Builds the request from the host delegate of `SDKManager::shared()` (its server URL and
  /// token); the host configures the library first. Without a configured library, or when the
  /// host's configuration throws, nothing throws here: `execute()` rejects with why.
  ///
  /// - `pathString`: the path (a leading "/" is added when missing). A query part ("?a=1&b=2")
  ///   becomes query items when it is at least two characters long; a shorter one stays in the
  ///   path. Repeated names give repeated items. Characters a path cannot hold are
  ///   percent-encoded.
  /// - `body`: sent as its UTF-8 bytes; the empty text sends an empty body. No content type is
  ///   added: give one in `headers` when the body needs it.
  /// - `headers`: sent in the map's order, before the environment and the fixed headers.
  /// - `httpMethod`: exactly "GET", "POST", "PATCH", "PUT", "DELETE" or "OPTIONS"; any other
  ///   text, lower-case forms included, sends a GET.
  /// - `allowOmLocale`, `allowDeviceLanguage`: "om_language" is added only with
  ///   `allowDeviceLanguage`, "om_locale" only with both.
  NetworkServiceWrapper(const std::string& pathString, const std::string& body,
                        const std::map<std::string, std::string>& headers, const std::string& httpMethod,
                        bool allowOmLocale, bool allowDeviceLanguage);

  NetworkServiceWrapper(const NetworkServiceWrapper&) = delete;
  NetworkServiceWrapper& operator=(const NetworkServiceWrapper&) = delete;

  Request customUrlRequest() const;
  void setCustomUrlRequest(Request request);

  /// Sends `customUrlRequest` on a transport of its own, unmapped (`NetworkService::fetchRawData`).
  Promise<HTTPRawDataResponse> execute() const;

 private:
  mutable std::mutex mutex_;
  Request customUrlRequest_;
};

namespace detail {

/// A path text split into the path and the query items.
struct PathAndQueryItems {
  std::string path;
  /// Absent when the text has no usable query part, or when the query does not parse.
  std::optional<std::vector<URLQueryItem>> queryItems;

  friend bool operator==(const PathAndQueryItems&, const PathAndQueryItems&) = default;
};

/// Splits `text` at every "?". With two pieces or more, and a second piece of at least two
/// characters, the path is the first piece and the items are those of "?" + the second piece as
/// URL components read them (pieces after the second are dropped). Otherwise the whole text, "?"
/// included, is the path and there are no items.
PathAndQueryItems queryItemsFromPath(std::string_view text);

}  // namespace detail

}  // namespace omcore
