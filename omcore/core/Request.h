#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "omcore/core/Environment.h"
#include "omcore/core/HTTPBody.h"
#include "omcore/core/HTTPHeader.h"
#include "omcore/core/HTTPMethod.h"
#include "omcore/core/OMCoreFrameworkDelegate.h"
#include "omcore/core/Parameters.h"
#include "omcore/core/Result.h"
#include "omcore/core/URLPathConstants.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLComponents.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

/// One HTTP request of the framework, as every request service builds it and hands it to the
/// transport. A plain value: services copy it and may change their copy's fields.
///
/// Building (the constructors) sets the URL, adds the language query items "om_language" and
/// "om_locale" and the environment headers "environment" and "demo_user_id", and percent-encodes
/// the query. Sending (`urlRequest()`) adds the body, the fixed identification headers and, unless
/// the request is anonymous, "Authorization" with a token fetched from `authService`.
///
/// The four constructors take one options struct each, whose fields carry the labels of the
/// initialisers they stand for, in the same order (so designated initialisers read like them):
///
///     init(serverURL:path:parameters:bodyParams:bodyData:httpMethod:httpHeaders:authService:
///          isAuthenticationRequired:isLanguageRequired:allowDeviceLocale:timeout:
///          retryForNetworkConnectionLost:environmentInfo:)          -> Request(Request::WithServerURL{...})
///     init(path:parameters:httpMethod:isAuthenticationRequired:timeout:
///          retryForNetworkConnectionLost:environmentInfo:)          -> Request(Request::WithPath{...})
///     init(path:parameters:bodyParams:httpMethod:isAuthenticationRequired:timeout:
///          retryForNetworkConnectionLost:isLanguageRequired:allowDeviceLocale:
///          environmentInfo:)                                        -> Request(Request::WithPathAndBody{...})
///     init(urlComponents:httpMethod:httpHeaders:authService:bodyParams:environmentInfo:
///          shouldpassEnvironmentInfo:)                              -> Request(Request::WithURLComponents{...})
///
/// `bodyData` is left out: the body always comes from `bodyParams`.
///
/// A request the constructor cannot make usable does not throw: it records why (`buildError()`)
/// and every attempt to send it fails with that error, before the host is asked for a token. That
/// covers a path that could not be made (a `URLPathConstants` name that is "." or "..", kept as
/// the path's error), a request built from `SDKManager::shared()` before the host configured the
/// framework (`CommonError::authError(AuthError::invalidAuthorization)`), a host configuration
/// that throws (`ConfigurationError` from the default configuration), and a server URL that cannot
/// form URL components (`RequestError::invalidURL`). The first of them found is kept, in that order.
class [[nodiscard]] OMCORE_API Request {
 public:
  /// The path of a request, as the option structs take it. A path without a leading "/" gets one.
  ///
  /// - Text (`std::string`, a literal) is decoded: characters a path cannot hold are
  ///   percent-encoded when the request is built.
  /// - A `URLPathConstants` case (or its `encodedPath()`) is encoded already and taken as it is,
  ///   so an escaped "/" or "%" in a name is not escaped a second time. A path the case could not
  ///   make becomes the request's build error.
  class Path {
   public:
    Path() = default;
    Path(std::string text);
    Path(const char* text);
    Path(EncodedPath path);
    Path(const URLPathConstants& path);
    /// A failure (the path's error, or why the service cannot address anything) is the build error.
    Path(Result<EncodedPath> path);

    /// Decoded text, when the path is given so.
    const std::string* text() const noexcept;
    /// The encoded path, when the path is given so.
    const EncodedPath* encoded() const noexcept;
    /// Why there is no path.
    const Error* error() const noexcept;

   private:
    std::variant<std::string, EncodedPath, Error> value_;
  };

  static constexpr const char* DEVICE_INFO = "om_device_info";
  static constexpr const char* USER_AGENT = "User-Agent";
  static constexpr const char* AGENT_VERSION = "AGENT-VERSION";

  /// The constants are defined in the library, not in this header: an object defined inline in a
  /// header is emitted again by every host that includes it, and compilers disagree on whether
  /// such an object needs run-time initialisation. The library's references bind to the host's
  /// copy, so a host built by another compiler could leave that copy empty for the library to send.
  struct Constants {
    /// Sent as the device name in the device information: the empty text.
    static const std::string deviceModel;
    /// "User-Agent" = "iOSAPISDK".
    static const HTTPHeader userAgentHeader;
    /// "om_device_info" = the device-information text followed by ":codesignedapp=false", for
    /// services that send it a second time. The argument has no effect.
    static HTTPHeader deviceInfoHeader(bool isSDKInitialized);
  };

  /// The designated initialiser: everything given explicitly.
  struct WithServerURL {
    /// scheme "://" host, optionally ":" port; no path.
    std::string serverURL{};
    Path path{};
    /// The query items, in order, duplicates included.
    Parameters parameters{};
    HTTPBody bodyParams{};
    HTTPMethod httpMethod = HTTPMethod::get;
    /// Sent in order, before the environment headers and the fixed ones.
    std::vector<HTTPHeader> httpHeaders{};
    /// Asked for the language and environment now and for a token at every send.
    std::shared_ptr<OMCoreFrameworkDelegate> authService{};
    bool isAuthenticationRequired = true;
    bool isLanguageRequired = true;
    /// Only with `isLanguageRequired`: add "om_locale" from the device's locale.
    bool allowDeviceLocale = true;
    std::optional<double> timeout{};
    bool retryForNetworkConnectionLost = false;
    /// Absent: the environment the delegate reports.
    std::optional<EnvironmentInfo> environmentInfo{};
  };

  /// Server URL and delegate from `SDKManager::shared()`; no body; language items on (both flags
  /// true).
  struct WithPath {
    Path path{};
    Parameters parameters{};
    HTTPMethod httpMethod = HTTPMethod::get;
    bool isAuthenticationRequired = true;
    std::optional<double> timeout{};
    bool retryForNetworkConnectionLost = false;
    std::optional<EnvironmentInfo> environmentInfo{};
  };

  /// Server URL and delegate from `SDKManager::shared()`, with a body and the language flags.
  struct WithPathAndBody {
    Path path{};
    Parameters parameters{};
    HTTPBody bodyParams{};
    HTTPMethod httpMethod = HTTPMethod::get;
    bool isAuthenticationRequired = true;
    std::optional<double> timeout{};
    bool retryForNetworkConnectionLost = false;
    bool isLanguageRequired = true;
    bool allowDeviceLocale = true;
    std::optional<EnvironmentInfo> environmentInfo{};
  };

  /// Ready URL components (their query is re-encoded, items without a value dropped); no language
  /// items; always authenticated; no timeout.
  struct WithURLComponents {
    URLComponents urlComponents{};
    HTTPMethod httpMethod = HTTPMethod::get;
    std::vector<HTTPHeader> httpHeaders{};
    std::shared_ptr<OMCoreFrameworkDelegate> authService{};
    HTTPBody bodyParams{};
    std::optional<EnvironmentInfo> environmentInfo{};
    /// Whether to add the environment headers at all.
    bool shouldpassEnvironmentInfo = false;
  };

  explicit Request(WithServerURL options);
  explicit Request(WithPath options);
  explicit Request(WithPathAndBody options);
  explicit Request(WithURLComponents options);

  /// The platform request with everything but "Authorization": the URL, a 60-second timeout, the
  /// body, the method, `httpHeaders` in order, then "isIndividualApp", "AGENT-TYPE",
  /// "AGENT-VERSION", "User-Agent", "om_device_info" and "OMMobVersion". Headers are added, not
  /// set: a name already present gets the new value appended after a ",".
  ///
  /// Throws `Error`: `RequestError::invalidURL` when the components form no URL,
  /// `JSONSerializationError` for a dictionary body that cannot be written, or `buildError()`.
  URLRequest urlRequestWithoutAuth() const;

  /// The platform request to send. Without authentication it is built on the promise library's
  /// default queue. Otherwise the token is fetched from this request's own `authService` on the
  /// background global queue (rejecting with `CommonError::authError(AuthError::invalidAuthorization)`
  /// without one, with the host's error unchanged when it gives one, and with
  /// `CommonError::authError(AuthError::invalidToken)` when it gives neither), then the request is
  /// built on the background global queue and "Authorization" = "Orvo-oauthtoken " + token is added
  /// last. Every call fetches a fresh token. Rejects with what `urlRequestWithoutAuth()` throws.
  ///
  /// A request with a `buildError()` rejects with it at once: the host is not asked for a token
  /// for a request that cannot be sent.
  Promise<URLRequest> urlRequest() const;

  /// Why this request can never be sent, when the constructor found a reason.
  const std::optional<Error>& buildError() const noexcept { return buildError_; }

  URLComponents urlComponents;
  HTTPMethod httpMethod = HTTPMethod::get;
  std::vector<HTTPHeader> httpHeaders;
  std::shared_ptr<OMCoreFrameworkDelegate> authService;
  HTTPBody httpBody;
  bool isAuthenticationRequired = true;
  /// Kept with the request; building and sending do not read it.
  bool isSDKInitialized = true;
  /// Seconds; when present, the transport sets it as the request's timeout instead of 60.
  std::optional<double> timeout;
  /// Whether the transport retries once when the connection is lost (URLError -1005).
  bool retryForNetworkConnectionLost = false;
  /// The largest reply body accepted (`URLRequest::maximumBodyLength`); absent: the transport's
  /// limit for API replies. File downloads set `URLSession::limits().fileDownloadBodyLength`.
  std::optional<std::uint64_t> maximumBodyLength;

 private:
  struct Build;
  std::optional<Error> buildError_;
};

namespace detail {

/// "os=1:osversion=<system version>:appversion=<framework version>:devicename=:devicetype=<2 for
/// the phone idiom, else 3>".
std::string deviceInfoText();

/// The percent-encoded query of `items`: names encoded with the query-allowed characters less "+",
/// "&" and "=", values less "+" and "&"; items without a value, or not UTF-8, are left out; pieces
/// joined with "&".
std::string percentEncodedQuery(const std::vector<URLQueryItem>& items);

}  // namespace detail

}  // namespace omcore
