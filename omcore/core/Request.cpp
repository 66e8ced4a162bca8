#include "omcore/core/Request.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "omcore/core/BundleInfoProvider.h"
#include "omcore/core/MintaraError.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/NotConfigured.h"
#include "omcore/core/internal/ServerAddress.h"
#include "omcore/platform/DeviceInfo.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Locale.h"
#include "omcore/platform/PercentEncoding.h"

namespace omcore {

namespace {

constexpr double defaultTimeoutInterval = 60.0;

std::string withLeadingSlash(const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : "/" + path;
}

// Decoded text is encoded by the components; an encoded path goes in as it is, so the names a
// `URLPathConstants` case escaped are not escaped again. A request without a path (its path
// could not be made) gets "/": it is never sent.
void setPath(URLComponents& components, const Request::Path& path) {
  if (const auto* text = path.text()) {
    components.setPath(withLeadingSlash(*text));
  } else if (const auto* encoded = path.encoded()) {
    components.setPercentEncodedPath(withLeadingSlash(encoded->text()));
  } else {
    components.setPath("/");
  }
}

// The server URL is scheme "://" host [":" port] ["/"]. One the request cannot go to is refused with
// why (`refusal` makes the error), rather than sent to a place it does not name.
URLComponents componentsFor(const std::string& serverURL, const Request::Path& path,
                            Error (*refusal)(const std::string& serverURL, std::string why)) {
  auto parsed = detail::parseServerAddress(serverURL);
  if (auto* why = std::get_if<std::string>(&parsed)) throw refusal(serverURL, std::move(*why));
  auto& address = std::get<detail::ServerAddress>(parsed);

  URLComponents components;
  try {
    components.setScheme(address.scheme);
    components.setPercentEncodedHost(address.host);
    components.setPort(address.port);
    setPath(components, path);
  } catch (const Error& error) {  // a value URLComponents refuses
    if (!error.is<UsageError>()) throw;
    throw Error(RequestError::invalidURL);
  }
  return components;
}

// A server URL a service gives fails as the request's URL; the configured one is the host's
// setting, so its error says which setting and why.
Error invalidServerURL(const std::string&, std::string) { return Error(RequestError::invalidURL); }
Error unusableConfiguredAddress(const std::string& serverURL, std::string why) {
  return detail::unusableServerAddress(serverURL, std::move(why));
}

void appendLanguageItems(std::vector<URLQueryItem>& items, OMCoreFrameworkDelegate* delegate, bool isLanguageRequired,
                         bool allowDeviceLocale) {
  if (!isLanguageRequired) return;
  if (delegate != nullptr) {
    if (auto code = delegate->languageCode().code) items.push_back({"om_language", *code});
  }
  if (allowDeviceLocale) {
    if (auto code = Locale::currentLanguageCode()) items.push_back({"om_locale", *code});
  }
}

void appendEnvironmentHeaders(std::vector<HTTPHeader>& headers, const std::optional<EnvironmentInfo>& info,
                              OMCoreFrameworkDelegate* delegate) {
  std::optional<Environment> environment;
  std::optional<std::string> userID;
  if (info) {
    environment = info->environment;
    userID = info->userID;
  } else if (delegate != nullptr) {
    environment = delegate->selectedEnvironment();
    // The demo user only matters outside production, so it is not asked for otherwise.
    if (environment && *environment != Environment::production) userID = delegate->selectedUserID();
  }
  if (!environment) return;
  auto header = httpHeader(*environment);
  if (!header) return;
  headers.push_back(std::move(*header));
  if (userID) headers.push_back({"demo_user_id", *userID});
}

void setEncodedQuery(URLComponents& components, const std::vector<URLQueryItem>& items) {
  try {
    components.setPercentEncodedQuery(detail::percentEncodedQuery(items));
  } catch (const Error& error) {  // a value URLComponents refuses
    if (!error.is<UsageError>()) throw;
    throw Error(RequestError::invalidURL);
  }
}

}  // namespace

namespace detail {

std::string percentEncodedQuery(const std::vector<URLQueryItem>& items) {
  static const CharacterSet nameAllowed = CharacterSet::urlQueryAllowed().removing("+&=");
  static const CharacterSet valueAllowed = CharacterSet::urlQueryAllowed().removing("+&");
  std::string query;
  for (const auto& item : items) {
    if (!item.value) continue;
    auto name = addingPercentEncoding(item.name, nameAllowed);
    auto value = addingPercentEncoding(*item.value, valueAllowed);
    if (!name || !value) continue;
    if (!query.empty()) query += '&';
    query += *name;
    query += '=';
    query += *value;
  }
  return query;
}

std::string deviceInfoText() {
  const bool phone = DeviceInfo::userInterfaceIdiom() == UserInterfaceIdiom::phone;
  return "os=1:osversion=" + DeviceInfo::systemVersion() +
         ":appversion=" + BundleInfoProvider::getMintaraAppVersion().value_or("") +
         ":devicename=" + Request::Constants::deviceModel + ":devicetype=" + (phone ? "2" : "3");
}

}  // namespace detail

const std::string Request::Constants::deviceModel{};
const HTTPHeader Request::Constants::userAgentHeader{"User-Agent", "iOSAPISDK"};

HTTPHeader Request::Constants::deviceInfoHeader(bool /*isSDKInitialized*/) {
  return HTTPHeader{DEVICE_INFO, detail::deviceInfoText() + ":codesignedapp=false"};
}

Request::Path::Path(std::string text) : value_(std::move(text)) {}
Request::Path::Path(const char* text) : value_(std::string(text)) {}
Request::Path::Path(EncodedPath path) : value_(std::move(path)) {}
Request::Path::Path(const URLPathConstants& path) : Path(path.encodedPath()) {}

Request::Path::Path(Result<EncodedPath> path) {
  if (auto error = path.error()) {
    value_ = std::move(*error);
  } else {
    value_ = std::move(path).value();
  }
}

const std::string* Request::Path::text() const noexcept { return std::get_if<std::string>(&value_); }
const EncodedPath* Request::Path::encoded() const noexcept { return std::get_if<EncodedPath>(&value_); }
const Error* Request::Path::error() const noexcept { return std::get_if<Error>(&value_); }

/// The steps the constructors share. A failing step (a path that could not be made, an invalid
/// server URL, or a host delegate function that throws) records its error in the request and skips
/// the steps after it; the first error found is the one kept.
struct Request::Build {
  Request& request;

  void fail(Error error) {
    if (!request.buildError_) request.buildError_ = std::move(error);
  }

  template <class Step>
  void run(Step step) {
    if (request.buildError_) return;
    try {
      step();
    } catch (...) {
      request.buildError_ = exported::errorFromCurrentException();
    }
  }

  // Shared by the designated and the two convenience constructors. Without a server URL (the
  // framework is not configured) the components get the path alone; the request is unusable.
  void fromServerURL(const std::optional<std::string>& serverURL, const Path& path, const Parameters& parameters,
                     bool isLanguageRequired, bool allowDeviceLocale,
                     const std::optional<EnvironmentInfo>& environmentInfo,
                     Error (*refusal)(const std::string&, std::string) = invalidServerURL) {
    // A path that could not be made is the reason the request cannot be sent, before any other.
    if (const Error* error = path.error()) fail(*error);
    std::vector<URLQueryItem> items = parameters.queryItems();
    if (serverURL) {
      run([&] { request.urlComponents = componentsFor(*serverURL, path, refusal); });
    } else {
      try {
        setPath(request.urlComponents, path);
      } catch (const Error& error) {  // a value URLComponents refuses
        if (!error.is<UsageError>()) throw;
        // The request cannot be sent anyway: the recorded error says why.
      }
    }
    OMCoreFrameworkDelegate* delegate = request.authService.get();
    run([&] { appendLanguageItems(items, delegate, isLanguageRequired, allowDeviceLocale); });
    run([&] { appendEnvironmentHeaders(request.httpHeaders, environmentInfo, delegate); });
    // An empty list means no query at all rather than a bare "?".
    if (!items.empty()) run([&] { setEncodedQuery(request.urlComponents, items); });
  }

  void fromSharedManager(const WithPathAndBody& options) {
    auto manager = SDKManager::shared();
    request.authService = manager ? manager->sdkDelegate() : nullptr;
    if (const Error* error = options.path.error()) fail(*error);
    std::optional<std::string> serverURL;
    if (!request.authService) {
      fail(detail::notConfigured());
    } else {
      run([&] { serverURL = manager->configuration().mintaraURL; });
    }
    fromServerURL(serverURL, options.path, options.parameters, options.isLanguageRequired, options.allowDeviceLocale,
                  options.environmentInfo, unusableConfiguredAddress);
  }
};

Request::Request(WithServerURL options)
    : httpMethod(options.httpMethod),
      httpHeaders(std::move(options.httpHeaders)),
      authService(std::move(options.authService)),
      httpBody(std::move(options.bodyParams)),
      isAuthenticationRequired(options.isAuthenticationRequired),
      timeout(options.timeout),
      retryForNetworkConnectionLost(options.retryForNetworkConnectionLost) {
  Build{*this}.fromServerURL(options.serverURL, options.path, options.parameters, options.isLanguageRequired,
                             options.allowDeviceLocale, options.environmentInfo);
}

Request::Request(WithPath options)
    : Request(WithPathAndBody{
          .path = std::move(options.path),
          .parameters = std::move(options.parameters),
          .bodyParams = HTTPBody::none(),
          .httpMethod = options.httpMethod,
          .isAuthenticationRequired = options.isAuthenticationRequired,
          .timeout = options.timeout,
          .retryForNetworkConnectionLost = options.retryForNetworkConnectionLost,
          .isLanguageRequired = true,
          .allowDeviceLocale = true,
          .environmentInfo = std::move(options.environmentInfo),
      }) {}

Request::Request(WithPathAndBody options)
    : httpMethod(options.httpMethod),
      httpBody(options.bodyParams),
      isAuthenticationRequired(options.isAuthenticationRequired),
      timeout(options.timeout),
      retryForNetworkConnectionLost(options.retryForNetworkConnectionLost) {
  Build{*this}.fromSharedManager(options);
}

Request::Request(WithURLComponents options)
    : urlComponents(std::move(options.urlComponents)),
      httpMethod(options.httpMethod),
      httpHeaders(std::move(options.httpHeaders)),
      authService(std::move(options.authService)),
      httpBody(std::move(options.bodyParams)),
      isAuthenticationRequired(true) {
  Build build{*this};
  if (options.shouldpassEnvironmentInfo) {
    build.run([&] { appendEnvironmentHeaders(httpHeaders, options.environmentInfo, authService.get()); });
  }
  // The given query is read back as items and encoded again, as the other constructors encode.
  if (auto items = urlComponents.queryItems()) build.run([&] { setEncodedQuery(urlComponents, *items); });
}

URLRequest Request::urlRequestWithoutAuth() const {
  if (buildError_) throw *buildError_;
  auto url = urlComponents.string();
  if (!url || url->empty()) throw Error(RequestError::invalidURL);

  URLRequest request(std::move(*url), defaultTimeoutInterval);
  request.maximumBodyLength = maximumBodyLength;
  switch (httpBody.kind()) {
    case HTTPBody::Case::parameters: {
      const std::string body = httpBody.parametersValue()->formBody();
      request.httpBody = Data(body.begin(), body.end());
      break;
    }
    case HTTPBody::Case::dictionary: {
      const std::string body = serializeJSONBody(*httpBody.dictionaryValue());
      request.httpBody = Data(body.begin(), body.end());
      request.addValue("application/json", "Content-Type");
      break;
    }
    case HTTPBody::Case::data:
      request.httpBody = *httpBody.dataValue();
      break;
    case HTTPBody::Case::none:
      break;
  }
  request.httpMethod = std::string(rawValue(httpMethod));
  for (const auto& header : httpHeaders) request.addValue(header.value, header.name);

  const auto deviceInfo = Constants::deviceInfoHeader(isSDKInitialized);
  request.addValue("true", "isIndividualApp");
  request.addValue("iOS SDK", "AGENT-TYPE");
  request.addValue(BundleInfoProvider::getMintaraAppVersion().value_or(""), AGENT_VERSION);
  request.addValue(Constants::userAgentHeader.value, Constants::userAgentHeader.name);
  request.addValue(deviceInfo.value, deviceInfo.name);
  request.addValue("1", "OMMobVersion");
  return request;
}

Promise<URLRequest> Request::urlRequest() const {
  // Nothing to send: the host is not asked for a token either.
  if (buildError_) return Promise<URLRequest>::rejected(*buildError_);
  const Request self = *this;
  if (!isAuthenticationRequired) {
    return Promise<URLRequest>(Promises::defaultQueue(), [self](Promise<URLRequest>::Resolve resolve,
                                                                Promise<URLRequest>::Reject reject) {
      try {
        resolve(self.urlRequestWithoutAuth());
      } catch (const Error& error) {
        reject(error);
      }
    });
  }

  const auto background = DispatchQueue::global(DispatchQueue::QoS::background);
  // The request's own delegate: a request keeps asking the delegate it was built with, even after
  // the host has configured another one.
  Promise<std::string> token(background, [service = authService](Promise<std::string>::Resolve resolve,
                                                                 Promise<std::string>::Reject reject) {
    if (!service) {
      // A request without a delegate, made while the library has none: the host has not configured it.
      auto manager = SDKManager::shared();
      reject(manager && manager->sdkDelegate() ? Error(CommonError::authError(AuthError::invalidAuthorization))
                                               : detail::notConfigured());
      return;
    }
    service->fetchAccessToken([resolve, reject](std::optional<std::string> token, std::optional<Error> error) {
      if (error) {
        reject(std::move(*error));
      } else if (!token) {
        reject(CommonError::authError(AuthError::invalidToken));
      } else {
        resolve(std::move(*token));
      }
    });
  });
  return token.map(background, [self](const std::string& token) {
    URLRequest request = self.urlRequestWithoutAuth();
    request.addValue("Orvo-oauthtoken " + token, "Authorization");
    return request;
  });
}

}  // namespace omcore
