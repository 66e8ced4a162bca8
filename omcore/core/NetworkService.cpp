#include "omcore/core/NetworkService.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/CaughtError.h"
#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/ReachabilityManager.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/SessionOverride.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/PercentEncoding.h"
#include "omcore/platform/URLError.h"

namespace omcore {

namespace detail {

/// What a transport shares with its tasks in flight: a task's completion holds it, so the transport
/// may be dropped as soon as an operation has been called. It is also the session's delegate (held
/// weakly by the session), which is why it lives apart from the `NetworkService` handle.
struct NetworkServiceCore final : URLSessionDelegate {
  explicit NetworkServiceCore(std::shared_ptr<URLSessionProtocol> session) : urlSession(std::move(session)) {}

  void didSendBodyData(URLSessionTask&, std::int64_t, std::int64_t totalBytesSent,
                       std::int64_t totalBytesExpectedToSend) override {
    reportProgress(totalBytesSent, totalBytesExpectedToSend);
  }

  void reportProgress(std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend) {
    // An unknown total would make the fraction meaningless (or not a number).
    if (totalBytesExpectedToSend <= 0) return;
    std::shared_ptr<NetworkServiceDelegate> receiver;
    {
      std::lock_guard lock(mutex);
      receiver = delegate.lock();
    }
    if (receiver) {
      receiver->uploadProgress(static_cast<float>(totalBytesSent) / static_cast<float>(totalBytesExpectedToSend));
    }
  }

  std::shared_ptr<URLSessionProtocol> session() const {
    std::lock_guard lock(mutex);
    return urlSession;
  }

  void setLastRequestDataTask(std::shared_ptr<URLSessionDataTaskProtocol> task) {
    std::lock_guard lock(mutex);
    lastRequestDataTask = std::move(task);
  }

  mutable std::mutex mutex;
  std::shared_ptr<URLSessionProtocol> urlSession;
  std::shared_ptr<URLSessionDataTaskProtocol> lastRequestDataTask;
  std::weak_ptr<NetworkServiceDelegate> delegate;
};

namespace {

/// Whether `object["code"]` is a JSON number equal to `expected` (a code sent as text is not).
bool replyCodeEquals(const JSON& object, std::int64_t expected) {
  auto code = object.find("code");
  if (code == object.end()) return false;
  if (code->is_number_unsigned()) return expected >= 0 && code->get<std::uint64_t>() == static_cast<std::uint64_t>(expected);
  if (code->is_number_integer()) return code->get<std::int64_t>() == expected;
  if (code->is_number_float()) return code->get<double>() == static_cast<double>(expected);
  return false;
}

}  // namespace

std::optional<CommonError> errorFromHTTPResponse(const HTTPURLResponse& response, const std::optional<Data>& data) {
  switch (response.statusCode) {
    case 0:
      return CommonError::networkError(NetworkError::noNetwork);
    case 400:
      return CommonError::networkError(NetworkError::emptyResponse);
    case 401:
      if (invalidTokenErrorFromServerResponse(data)) return CommonError::authError(AuthError::invalidToken);
      return CommonError::responseError(ResponseError::invalidJSON);
    case 302:
      return CommonError::responseError(ResponseError::httpRedirect);
    default:
      return std::nullopt;
  }
}

bool invalidTokenErrorFromServerResponse(const std::optional<Data>& data) {
  if (!data) return false;
  JSON json = decodeJSON(*data);
  return !json.is_discarded() && json.is_object() && replyCodeEquals(json, 1030);
}

std::optional<EnvironmentError> errorFromAPIResponse(const std::optional<Data>& data) {
  if (!data) return std::nullopt;
  try {
    if (replyCodeEquals(toJsonDict(*data), 4590)) return EnvironmentError::inPublishMode;
  } catch (...) {
    // Not a JSON object: the reply is left to the request service.
  }
  return std::nullopt;
}

}  // namespace detail

namespace {

using Core = std::shared_ptr<detail::NetworkServiceCore>;

/// Which URL-loading codes an operation turns into the library's own errors.
enum class URLErrorMapping { none, notConnected, timeoutAndNotConnected };

Error mapURLError(const Error& error, URLErrorMapping mapping) {
  if (const auto* urlError = error.getIf<URLError>()) {
    if (mapping != URLErrorMapping::none && urlError->code == URLError::notConnectedToInternet) {
      return CommonError::networkError(NetworkError::noNetwork);
    }
    if (mapping == URLErrorMapping::timeoutAndNotConnected && urlError->code == URLError::timedOut) {
      return CommonError::networkError(NetworkError::timeout);
    }
  }
  return error;
}

bool isConnectionLost(const Error& error) {
  const auto* urlError = error.getIf<URLError>();
  return urlError != nullptr && urlError->code == URLError::networkConnectionLost;
}

/// The checks of a reply that came without a platform error, in their fixed order.
struct ReplyChecks {
  bool statusMapping = true;
  bool replyCode = true;
};

/// The error a reply stands for, or nothing when its bytes can be handed on.
std::optional<Error> replyError(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                                ReplyChecks checks) {
  if (checks.statusMapping && response) {
    if (auto error = detail::errorFromHTTPResponse(*response, data)) return Error(*error);
  }
  if (!data) return Error(CommonError::networkError(NetworkError::emptyResponse));
  if (checks.replyCode) {
    if (auto error = detail::errorFromAPIResponse(data)) return Error(*error);
  }
  return std::nullopt;
}

/// The request-count instance raised for one task, lowered again when its completion arrives. The
/// same instance is lowered even if the host configures the library anew meanwhile.
class CountedRequest {
 public:
  void start() {
    manager_ = SDKManager::shared();
    if (manager_) manager_->sentNetworkRequest();
  }
  void finish() {
    if (manager_) manager_->receiveResponseForRequest();
    manager_.reset();
  }

 private:
  std::shared_ptr<SDKManager> manager_;
};

/// `request.urlRequest()`, with anything it throws turned into a rejection.
Promise<URLRequest> platformRequest(const Request& request) {
  try {
    return request.urlRequest();
  } catch (...) {
    return Promise<URLRequest>::rejected(omcore::errorFromCurrentException());
  }
}

/// Settles through `resolve` / `reject` as `promise` settles.
template <class T>
void follow(const Promise<T>& promise, std::function<void(T)> resolve, std::function<void(Error)> reject) {
  promise.map(Promises::defaultQueue(), [resolve](const T& value) { resolve(value); })
      .catchError(Promises::defaultQueue(), [reject](const Error& error) { reject(error); });
}

template <class T>
using Resolve = std::function<void(T)>;
using Reject = std::function<void(Error)>;

Promise<HTTPDataResponse> fetchDataWithHTTPResponse(const Core& core, const Request& request, bool retry) {
  if (!ReachabilityManager::shared()->isNetworkAvailable()) {
    return Promise<HTTPDataResponse>::rejected(CommonError::networkError(NetworkError::noNetwork));
  }
  return platformRequest(request).then(Promises::defaultQueue(), [core, request, retry](const URLRequest& built) {
    URLRequest urlRequest = built;
    if (request.timeout) urlRequest.timeoutInterval = *request.timeout;
    return Promise<HTTPDataResponse>(Promises::defaultQueue(), [core, request, retry, urlRequest](
                                                                    Resolve<HTTPDataResponse> resolve, Reject reject) {
      auto counted = std::make_shared<CountedRequest>();
      auto task = core->session()->dataTask(
          urlRequest, [core, request, retry, counted, resolve, reject](std::optional<Data> data,
                                                                      std::optional<HTTPURLResponse> response,
                                                                      std::optional<Error> error) {
            counted->finish();
            if (error) {
              if (retry && isConnectionLost(*error)) {
                // Once, at once, and from the start: reachability, a fresh token, a new count.
                follow(fetchDataWithHTTPResponse(core, request, false), resolve, reject);
                return;
              }
              reject(mapURLError(*error, URLErrorMapping::timeoutAndNotConnected));
              return;
            }
            if (!response) {
              reject(CommonError::networkError(NetworkError::invalidResponse));
              return;
            }
            if (auto failure = replyError(data, response, ReplyChecks{})) {
              reject(*failure);
              return;
            }
            resolve(HTTPDataResponse{std::move(*data), std::move(*response)});
          });
      counted->start();
      // Kept before it starts, so that a cancel arriving meanwhile still reaches it.
      core->setLastRequestDataTask(task);
      task->resume();
    });
  });
}

Promise<HTTPRawDataResponse> fetchRawData(const Core& core, const Request& request) {
  return platformRequest(request).then(Promises::defaultQueue(), [core, request](const URLRequest& built) {
    URLRequest urlRequest = built;
    if (request.timeout) urlRequest.timeoutInterval = *request.timeout;
    return Promise<HTTPRawDataResponse>(
        Promises::defaultQueue(), [core, urlRequest](Resolve<HTTPRawDataResponse> resolve, Reject reject) {
          auto counted = std::make_shared<CountedRequest>();
          auto task = core->session()->dataTask(
              urlRequest, [counted, resolve, reject](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                                    std::optional<Error> error) {
                counted->finish();
                if (error) {
                  reject(*error);
                } else if (!response) {
                  reject(CommonError::networkError(NetworkError::invalidResponse));
                } else {
                  resolve(HTTPRawDataResponse{std::move(data), std::move(*response)});
                }
              });
          counted->start();
          core->setLastRequestDataTask(task);
          task->resume();
        });
  });
}

Promise<Data> portalDataFetchService(const Core& core, const Request& request) {
  if (!ReachabilityManager::shared()->isNetworkAvailable()) {
    return Promise<Data>::rejected(CommonError::networkError(NetworkError::noNetwork));
  }
  return platformRequest(request).then(Promises::defaultQueue(), [core](const URLRequest& urlRequest) {
    return Promise<Data>(Promises::defaultQueue(), [core, urlRequest](Resolve<Data> resolve, Reject reject) {
      auto task = core->session()->dataTask(
          urlRequest, [resolve, reject](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                        std::optional<Error> error) {
            if (error) {
              reject(mapURLError(*error, URLErrorMapping::timeoutAndNotConnected));
            } else if (auto failure = replyError(data, response, ReplyChecks{.statusMapping = true, .replyCode = false})) {
              reject(*failure);
            } else {
              resolve(std::move(*data));
            }
          });
      core->setLastRequestDataTask(task);
      task->resume();
    });
  });
}

Promise<Data> fetchDataFor(const Core& core, const URLRequest& urlRequest) {
  return Promise<Data>(Promises::defaultQueue(), [core, urlRequest](Resolve<Data> resolve, Reject reject) {
    auto task = core->session()->dataTask(
        urlRequest, [resolve, reject](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                      std::optional<Error> error) {
          if (error) {
            reject(mapURLError(*error, URLErrorMapping::notConnected));
          } else if (auto failure = replyError(data, response, ReplyChecks{})) {
            reject(*failure);
          } else {
            resolve(std::move(*data));
          }
        });
    core->setLastRequestDataTask(task);
    task->resume();
  });
}

/// The platform request of an upload: the `Request`'s, with the content type added (not replacing a
/// value already there) and the body length.
URLRequest uploadRequest(URLRequest urlRequest, std::size_t length, const std::string& contentType) {
  urlRequest.addValue(contentType, "Content-Type");
  urlRequest.setValue(std::to_string(static_cast<unsigned long>(length)), "Content-Length");
  return urlRequest;
}

template <class T, class Completion>
Promise<T> upload(const Core& core, const Request& request, Data data, std::string contentType,
                  Completion completion) {
  // Each step below runs once, so the body is moved along rather than copied at every step.
  auto body = std::make_shared<Data>(std::move(data));
  return platformRequest(request).then(
      Promises::defaultQueue(), [core, body, contentType, completion](const URLRequest& built) {
        URLRequest urlRequest = uploadRequest(built, body->size(), contentType);
        return Promise<T>(Promises::defaultQueue(), [core, urlRequest, body, completion](Resolve<T> resolve,
                                                                                         Reject reject) {
          // The session sets the body from `body`; upload tasks are never kept as the last data
          // task, so cancelAllRequest() leaves them alone.
          auto task = core->session()->uploadTask(
              urlRequest, std::move(*body),
              [completion, resolve, reject](std::optional<Data> reply, std::optional<HTTPURLResponse> response,
                                            std::optional<Error> error) {
                completion(std::move(reply), std::move(response), std::move(error), resolve, reject);
              });
          task->resume();
        });
      });
}

}  // namespace

NetworkService::NetworkService(std::shared_ptr<URLSessionProtocol> /*urlSession*/, bool /*saveKey*/)
    : core_(std::make_shared<detail::NetworkServiceCore>(detail::sessionOverride())) {
  if (core_->urlSession) return;
  // Completions and progress reports of this transport run one at a time on a queue of its own.
  auto queue = DispatchQueue::serial("omcore.NetworkService.session");
  URLSession::Configuration configuration;
  configuration.delegateExecutor = [queue](std::function<void()> work) { queue.async(std::move(work)); };
  core_->urlSession = std::make_shared<PlatformURLSession>(
      URLSession::make(std::move(configuration), std::weak_ptr<URLSessionDelegate>(core_)));
}

NetworkService::NetworkService(InjectedSession, std::shared_ptr<URLSessionProtocol> urlSession)
    : core_(std::make_shared<detail::NetworkServiceCore>(std::move(urlSession))) {
  if (!core_->urlSession) throw std::invalid_argument("NetworkService::withSession needs a session");
}

std::shared_ptr<NetworkService> NetworkService::withSession(std::shared_ptr<URLSessionProtocol> urlSession) {
  return std::shared_ptr<NetworkService>(new NetworkService(InjectedSession{}, std::move(urlSession)));
}

NetworkService::~NetworkService() = default;

std::shared_ptr<URLSessionProtocol> NetworkService::urlSession() const { return core_->session(); }

std::shared_ptr<URLSessionDataTaskProtocol> NetworkService::lastRequestDataTask() const {
  std::lock_guard lock(core_->mutex);
  return core_->lastRequestDataTask;
}

std::shared_ptr<NetworkServiceDelegate> NetworkService::delegate() const {
  std::lock_guard lock(core_->mutex);
  return core_->delegate.lock();
}

void NetworkService::setDelegate(std::weak_ptr<NetworkServiceDelegate> delegate) {
  std::lock_guard lock(core_->mutex);
  core_->delegate = std::move(delegate);
}

void NetworkService::cancelAllRequest() {
  if (auto task = lastRequestDataTask()) task->cancel();
}

Promise<OMLKit::XMLNode> NetworkService::fetchXML(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), [](const Data& data) {
    try {
      return OMLKit::XMLNode::node(data);
    } catch (...) {
      throw Error(ResponseError::invalidXML);
    }
  });
}

Promise<JSON> NetworkService::fetchJSONDict(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), [](const Data& data) {
    JSON json = detail::decodeJSON(data);
    if (json.is_discarded() || !json.is_object()) throw Error(ResponseError::invalidJSON);
    return json;
  });
}

Promise<std::vector<JSON>> NetworkService::fetchJsonDictArray(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), [](const Data& data) {
    JSON json = detail::decodeJSON(data);
    if (json.is_discarded() || !json.is_array()) throw Error(ResponseError::invalidJSON);
    std::vector<JSON> objects;
    objects.reserve(json.size());
    for (auto& element : json) {
      if (!element.is_object()) throw Error(ResponseError::invalidJSON);
      objects.push_back(std::move(element));
    }
    return objects;
  });
}

Promise<std::string> NetworkService::fetchString(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), [](const Data& data) {
    std::string text = stringFromData(data);
    if (!detail::isValidUTF8(text)) throw Error(ResponseError::invalidString);
    return text;
  });
}

Promise<HTTPRawDataResponse> NetworkService::fetchRawData(const Request& urlRequest) {
  return omcore::fetchRawData(core_, urlRequest);
}

Promise<Data> NetworkService::fetchData(const Request& urlRequest) {
  return fetchDataWithHTTPResponse(urlRequest, urlRequest.retryForNetworkConnectionLost)
      .map(Promises::defaultQueue(), [](const HTTPDataResponse& reply) { return reply.data; });
}

Promise<HTTPDataResponse> NetworkService::fetchDataWithHTTPResponse(const Request& urlRequest, bool retry) {
  return omcore::fetchDataWithHTTPResponse(core_, urlRequest, retry);
}

Promise<Data> NetworkService::portalDataFetchService(const Request& urlRequest) {
  return omcore::portalDataFetchService(core_, urlRequest);
}

Promise<Data> NetworkService::fetchData(const URLRequest& for_) { return fetchDataFor(core_, for_); }

Promise<HTTPRawDataResponse> NetworkService::uploadDataWithRawResponse(const Request& urlRequest, Data data,
                                                                       std::string contentType) {
  return upload<HTTPRawDataResponse>(
      core_, urlRequest, std::move(data), std::move(contentType),
      [](std::optional<Data> reply, std::optional<HTTPURLResponse> response, std::optional<Error> error,
         const Resolve<HTTPRawDataResponse>& resolve, const Reject& reject) {
        if (error) {
          reject(*error);
        } else if (!response) {
          reject(CommonError::networkError(NetworkError::invalidResponse));
        } else {
          resolve(HTTPRawDataResponse{std::move(reply), std::move(*response)});
        }
      });
}

Promise<Data> NetworkService::uploadData(const Request& urlRequest, Data data, std::string contentType) {
  return upload<Data>(core_, urlRequest, std::move(data), std::move(contentType),
                      [](std::optional<Data> reply, std::optional<HTTPURLResponse> response,
                         std::optional<Error> error, const Resolve<Data>& resolve, const Reject& reject) {
                        if (error) {
                          reject(*error);
                        } else if (auto failure = replyError(reply, response, ReplyChecks{})) {
                          reject(*failure);
                        } else {
                          resolve(std::move(*reply));
                        }
                      });
}

void NetworkService::didSendBodyData(URLSessionTask&, std::int64_t, std::int64_t totalBytesSent,
                                     std::int64_t totalBytesExpectedToSend) {
  core_->reportProgress(totalBytesSent, totalBytesExpectedToSend);
}

}  // namespace omcore
