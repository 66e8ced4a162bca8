#include "omcore/core/NetworkService.h"

#include <mutex>
#include <variant>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/PlatformExtensions.h"
#include "omcore/core/ReachabilityManager.h"
#include "omcore/core/SDKManager.h"
#include "omcore/core/internal/SessionOverride.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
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
  // Anything but a JSON object is left to the request service.
  JSON json = decodeJSON(*data);
  if (!json.is_discarded() && json.is_object() && replyCodeEquals(json, 4590)) return EnvironmentError::inPublishMode;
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

/// What one operation checks and maps. Every operation of the transport is `send` with its own
/// policy; the table in NetworkService.h lists them.
struct SendPolicy {
  /// Refuse at once, without a network (`CommonError::networkError(noNetwork)`).
  bool checkReachability = false;
  /// The request's `timeout` replaces the 60-second default.
  bool applyTimeout = false;
  /// Raise and lower the request count of `SDKManager::shared()`.
  bool counted = false;
  URLErrorMapping urlErrors = URLErrorMapping::none;
  /// Send once more, from the start, when the connection was lost (-1005).
  bool retryOnConnectionLost = false;
  /// A completion without an HTTP response fails (`NetworkError::invalidResponse`).
  bool requireResponse = false;
  /// The reply is checked: the status mapping (when `statusMapping`), bytes present, and the
  /// "code" 4590 (when `replyCode`). Unmapped operations hand the reply on as it came.
  bool mapped = false;
  bool statusMapping = true;
  bool replyCode = true;
  /// The task is kept as `lastRequestDataTask` (upload tasks never are).
  bool keepTask = true;
};

SendPolicy fetchPolicy(bool retry) {
  return {.checkReachability = true, .applyTimeout = true, .counted = true,
          .urlErrors = URLErrorMapping::timeoutAndNotConnected, .retryOnConnectionLost = retry,
          .requireResponse = true, .mapped = true};
}
const SendPolicy rawFetchPolicy{.applyTimeout = true, .counted = true, .requireResponse = true};
const SendPolicy portalPolicy{.checkReachability = true, .urlErrors = URLErrorMapping::timeoutAndNotConnected,
                              .mapped = true, .replyCode = false};
const SendPolicy builtRequestPolicy{.urlErrors = URLErrorMapping::notConnected, .mapped = true};
const SendPolicy uploadPolicy{.mapped = true, .keepTask = false};
const SendPolicy rawUploadPolicy{.requireResponse = true, .keepTask = false};

/// The error a reply stands for, or nothing when its bytes can be handed on.
std::optional<Error> replyError(const std::optional<Data>& data, const std::optional<HTTPURLResponse>& response,
                                const SendPolicy& policy) {
  if (policy.statusMapping && response) {
    if (auto error = detail::errorFromHTTPResponse(*response, data)) return Error(*error);
  }
  if (!data) return Error(CommonError::networkError(NetworkError::emptyResponse));
  if (policy.replyCode) {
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

/// What is sent: a `Request` (built, with its token, at each attempt) or a platform request as it
/// is; with an upload, its body and content type.
struct Outgoing {
  std::variant<Request, URLRequest> request;
  struct Upload {
    HTTPBodySource body;
    std::string contentType;
  };
  std::optional<Upload> upload;
};

/// The platform request of one attempt; anything `Request::urlRequest()` throws is a rejection.
Promise<URLRequest> platformRequest(const Outgoing& outgoing) {
  if (const auto* built = std::get_if<URLRequest>(&outgoing.request)) return Promise<URLRequest>::fulfilled(*built);
  try {
    return std::get<Request>(outgoing.request).urlRequest();
  } catch (...) {
    return Promise<URLRequest>::rejected(exported::errorFromCurrentException());
  }
}

template <class T>
using Resolve = std::function<void(T)>;
using Reject = std::function<void(Error)>;

/// Settles through `resolve` / `reject` as `promise` settles.
template <class T>
void follow(const Promise<T>& promise, Resolve<T> resolve, Reject reject) {
  promise.map(Promises::defaultQueue(), [resolve](const T& value) { resolve(value); })
      .catchError(Promises::defaultQueue(), [reject](const Error& error) { reject(error); })
      .discardResult();
}

Promise<HTTPRawDataResponse> send(const Core& core, std::shared_ptr<Outgoing> outgoing, SendPolicy policy);

/// What one attempt's completion needs, handed over once. The transport keeps its last data task,
/// and a session may keep a task's completion after calling it (a host's own session, say): if the
/// completion held the transport itself, each finished request would keep transport, task, session
/// and request alive in a cycle. So the completion holds this box and empties it on its first call;
/// a second call finds it empty and does nothing.
class AttemptHandOver {
 public:
  struct Attempt {
    Core core;
    std::shared_ptr<Outgoing> outgoing;
    SendPolicy policy;
    std::shared_ptr<CountedRequest> counted;
    Resolve<HTTPRawDataResponse> resolve;
    Reject reject;
  };

  explicit AttemptHandOver(Attempt attempt) : attempt_(std::move(attempt)) {}

  std::optional<Attempt> take() {
    std::lock_guard lock(mutex_);
    std::optional<Attempt> taken;
    taken.swap(attempt_);
    return taken;
  }

 private:
  std::mutex mutex_;
  std::optional<Attempt> attempt_;
};

/// A task's completion: settles the attempt (or retries it) once.
void completeAttempt(AttemptHandOver& handOver, std::optional<Data> data, std::optional<HTTPURLResponse> response,
                     std::optional<Error> error) {
  auto attempt = handOver.take();
  if (!attempt) return;
  const SendPolicy& policy = attempt->policy;
  if (policy.counted) attempt->counted->finish();
  if (error) {
    if (policy.retryOnConnectionLost && isConnectionLost(*error)) {
      // Once, at once, and from the start: reachability, a fresh token, a new count.
      SendPolicy again = policy;
      again.retryOnConnectionLost = false;
      follow(send(attempt->core, attempt->outgoing, again), std::move(attempt->resolve), std::move(attempt->reject));
      return;
    }
    attempt->reject(mapURLError(*error, policy.urlErrors));
    return;
  }
  if (policy.requireResponse && !response) {
    attempt->reject(CommonError::networkError(NetworkError::invalidResponse));
    return;
  }
  if (policy.mapped) {
    if (auto failure = replyError(data, response, policy)) {
      attempt->reject(*failure);
      return;
    }
  }
  attempt->resolve(HTTPRawDataResponse{std::move(data), response.value_or(HTTPURLResponse{})});
}

/// The one send path: every operation of the transport is this with its policy. Fulfils with the
/// reply as the policy lets it through (for a mapped operation the bytes are always present).
Promise<HTTPRawDataResponse> send(const Core& core, std::shared_ptr<Outgoing> outgoing, SendPolicy policy) {
  if (policy.checkReachability && !ReachabilityManager::shared()->isNetworkAvailable()) {
    return Promise<HTTPRawDataResponse>::rejected(CommonError::networkError(NetworkError::noNetwork));
  }
  return platformRequest(*outgoing).then(Promises::defaultQueue(), [core, outgoing, policy](const URLRequest& built) {
    URLRequest urlRequest = built;
    if (const auto* request = std::get_if<Request>(&outgoing->request); policy.applyTimeout && request && request->timeout) {
      urlRequest.timeoutInterval = *request->timeout;
    }
    if (outgoing->upload) {
      // Content type added (not replacing a value already there), and the body's length.
      urlRequest.addValue(outgoing->upload->contentType, "Content-Type");
      urlRequest.setValue(std::to_string(static_cast<unsigned long>(outgoing->upload->body.length())), "Content-Length");
    }
    return Promise<HTTPRawDataResponse>(Promises::defaultQueue(), [core, outgoing, policy, urlRequest](
                                                                       Resolve<HTTPRawDataResponse> resolve,
                                                                       Reject reject) {
      auto counted = std::make_shared<CountedRequest>();
      auto handOver = std::make_shared<AttemptHandOver>(
          AttemptHandOver::Attempt{core, outgoing, policy, counted, std::move(resolve), std::move(reject)});
      auto completion = [handOver](std::optional<Data> data, std::optional<HTTPURLResponse> response,
                                   std::optional<Error> error) {
        completeAttempt(*handOver, std::move(data), std::move(response), std::move(error));
      };
      // An upload is never sent twice, so its body moves into the task rather than being copied
      // (bytes in memory are shared, a file is read as it is sent).
      // Upload tasks are never kept as the last data task, so cancelAllRequest() leaves them alone.
      std::shared_ptr<URLSessionDataTaskProtocol> task =
          outgoing->upload
              ? core->session()->uploadTask(urlRequest, std::move(outgoing->upload->body), std::move(completion))
              : core->session()->dataTask(urlRequest, std::move(completion));
      if (policy.counted) counted->start();
      // Kept before it starts, so that a cancel arriving meanwhile still reaches it.
      if (policy.keepTask) core->setLastRequestDataTask(task);
      task->resume();
    });
  });
}

Promise<HTTPRawDataResponse> send(const Core& core, Outgoing outgoing, SendPolicy policy) {
  return send(core, std::make_shared<Outgoing>(std::move(outgoing)), policy);
}

/// The bytes of a mapped reply (always present).
Data bytesOf(const HTTPRawDataResponse& reply) { return reply.data.value_or(Data()); }

// The decodings of `fetchData`'s bytes.

OMLKit::XMLNode xmlDocument(const Data& data) {
  // Whatever the parser reports, bytes that are not one well-formed document are an invalid reply.
  try {
    return OMLKit::XMLNode::node(data);
  } catch (const OMLKit::XMLParseError&) {
    throw Error(ResponseError::invalidXML);
  } catch (const Error&) {
    throw Error(ResponseError::invalidXML);
  }
}

JSON jsonObject(const Data& data) {
  JSON json = detail::decodeJSON(data);
  if (json.is_discarded() || !json.is_object()) throw Error(ResponseError::invalidJSON);
  return json;
}

std::vector<JSON> jsonObjectArray(const Data& data) {
  JSON json = detail::decodeJSON(data);
  if (json.is_discarded() || !json.is_array()) throw Error(ResponseError::invalidJSON);
  std::vector<JSON> objects;
  objects.reserve(json.size());
  for (auto& element : json) {
    if (!element.is_object()) throw Error(ResponseError::invalidJSON);
    objects.push_back(std::move(element));
  }
  return objects;
}

std::string utf8Text(const Data& data) {
  std::string text = stringFromData(data);
  if (!detail::isValidUTF8(text)) throw Error(ResponseError::invalidString);
  return text;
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
  if (!core_->urlSession) throw Error(UsageError{"NetworkService::withSession needs a session"});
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
  return fetchData(urlRequest).map(Promises::defaultQueue(), xmlDocument);
}

Promise<JSON> NetworkService::fetchJSONDict(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), jsonObject);
}

Promise<std::vector<JSON>> NetworkService::fetchJsonDictArray(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), jsonObjectArray);
}

Promise<std::string> NetworkService::fetchString(const Request& urlRequest) {
  return fetchData(urlRequest).map(Promises::defaultQueue(), utf8Text);
}

Promise<HTTPRawDataResponse> NetworkService::fetchRawData(const Request& urlRequest) {
  return send(core_, Outgoing{urlRequest, std::nullopt}, rawFetchPolicy);
}

Promise<Data> NetworkService::fetchData(const Request& urlRequest) {
  return fetchDataWithHTTPResponse(urlRequest, urlRequest.retryForNetworkConnectionLost)
      .map(Promises::defaultQueue(), [](const HTTPDataResponse& reply) { return reply.data; });
}

Promise<HTTPDataResponse> NetworkService::fetchDataWithHTTPResponse(const Request& urlRequest, bool retry) {
  return send(core_, Outgoing{urlRequest, std::nullopt}, fetchPolicy(retry))
      .map(Promises::defaultQueue(), [](const HTTPRawDataResponse& reply) {
        return HTTPDataResponse{bytesOf(reply), reply.response};
      });
}

Promise<Data> NetworkService::portalDataFetchService(const Request& urlRequest) {
  return send(core_, Outgoing{urlRequest, std::nullopt}, portalPolicy).map(Promises::defaultQueue(), bytesOf);
}

Promise<Data> NetworkService::fetchData(const URLRequest& for_) {
  return send(core_, Outgoing{for_, std::nullopt}, builtRequestPolicy).map(Promises::defaultQueue(), bytesOf);
}

Promise<HTTPRawDataResponse> NetworkService::uploadDataWithRawResponse(const Request& urlRequest, Data data,
                                                                       std::string contentType) {
  return uploadDataWithRawResponse(urlRequest, HTTPBodySource(std::move(data)), std::move(contentType));
}

Promise<Data> NetworkService::uploadData(const Request& urlRequest, Data data, std::string contentType) {
  return uploadData(urlRequest, HTTPBodySource(std::move(data)), std::move(contentType));
}

Promise<HTTPRawDataResponse> NetworkService::uploadDataWithRawResponse(const Request& urlRequest, HTTPBodySource body,
                                                                       std::string contentType) {
  return send(core_, Outgoing{urlRequest, Outgoing::Upload{std::move(body), std::move(contentType)}},
              rawUploadPolicy);
}

Promise<Data> NetworkService::uploadData(const Request& urlRequest, HTTPBodySource body, std::string contentType) {
  return send(core_, Outgoing{urlRequest, Outgoing::Upload{std::move(body), std::move(contentType)}}, uploadPolicy)
      .map(Promises::defaultQueue(), bytesOf);
}

Promise<HTTPRawDataResponse> NetworkServiceProtocol::uploadDataWithRawResponse(const Request& urlRequest,
                                                                               HTTPBodySource body,
                                                                               std::string contentType) {
  Data bytes;
  try {
    bytes = body.readAll();
  } catch (const Error& error) {
    return Promise<HTTPRawDataResponse>::rejected(error);
  }
  return uploadDataWithRawResponse(urlRequest, std::move(bytes), std::move(contentType));
}

Promise<Data> NetworkServiceProtocol::uploadData(const Request& urlRequest, HTTPBodySource body, std::string contentType) {
  Data bytes;
  try {
    bytes = body.readAll();
  } catch (const Error& error) {
    return Promise<Data>::rejected(error);
  }
  return uploadData(urlRequest, std::move(bytes), std::move(contentType));
}

void NetworkService::didSendBodyData(URLSessionTask&, std::int64_t, std::int64_t totalBytesSent,
                                     std::int64_t totalBytesExpectedToSend) {
  core_->reportProgress(totalBytesSent, totalBytesExpectedToSend);
}

}  // namespace omcore
