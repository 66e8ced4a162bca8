#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "omcore/core/MintaraError.h"
#include "omcore/core/Request.h"
#include "omcore/core/URLSessionProtocol.h"
#include "omcore/markup/XMLNode.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/HTTPBodySource.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"
#include "omcore/platform/URLSession.h"

namespace omcore {

/// Receives the upload progress of a transport: the fraction of the request body sent so far.
/// Reports of one transport arrive one at a time, on the transport's own queue.
class OMCORE_API NetworkServiceDelegate {
 public:
  virtual ~NetworkServiceDelegate() = default;
  virtual void uploadProgress(float fraction) = 0;
};

/// The reply bytes with the HTTP response they came in.
struct OMCORE_API HTTPDataResponse {
  Data data;
  HTTPURLResponse response;
  friend bool operator==(const HTTPDataResponse&, const HTTPDataResponse&) = default;
};

/// The same for the unmapped fetches, where the bytes may be absent.
struct OMCORE_API HTTPRawDataResponse {
  std::optional<Data> data;
  HTTPURLResponse response;
  friend bool operator==(const HTTPRawDataResponse&, const HTTPRawDataResponse&) = default;
};

/// The transport's operations, as the request services that keep a transport see it.
class OMCORE_API NetworkServiceProtocol {
 public:
  virtual ~NetworkServiceProtocol() = default;

  virtual void cancelAllRequest() = 0;
  virtual Promise<OMLKit::XMLNode> fetchXML(const Request& urlRequest) = 0;
  virtual Promise<JSON> fetchJSONDict(const Request& urlRequest) = 0;
  virtual Promise<std::vector<JSON>> fetchJsonDictArray(const Request& urlRequest) = 0;
  virtual Promise<std::string> fetchString(const Request& urlRequest) = 0;
  virtual Promise<HTTPRawDataResponse> fetchRawData(const Request& urlRequest) = 0;
  virtual Promise<Data> fetchData(const Request& urlRequest) = 0;
  virtual Promise<HTTPDataResponse> fetchDataWithHTTPResponse(const Request& urlRequest, bool retry) = 0;
  virtual Promise<Data> portalDataFetchService(const Request& urlRequest) = 0;
  virtual Promise<Data> fetchData(const URLRequest& for_) = 0;
  virtual Promise<HTTPRawDataResponse> uploadDataWithRawResponse(const Request& urlRequest, Data data,
                                                                 std::string contentType) = 0;
  virtual Promise<Data> uploadData(const Request& urlRequest, Data data, std::string contentType) = 0;
  /// The same uploads of a body read from where its bytes lie (a file's bytes as they are sent). A
  /// transport that does not override them sends the body read into memory
  /// (`HTTPBodySource::readAll()`; a file it cannot read rejects with that error).
  virtual Promise<HTTPRawDataResponse> uploadDataWithRawResponse(const Request& urlRequest, HTTPBodySource body,
                                                                 std::string contentType);
  virtual Promise<Data> uploadData(const Request& urlRequest, HTTPBodySource body, std::string contentType);
};

namespace detail {
struct NetworkServiceCore;
}  // namespace detail

/// The one HTTP transport of the library. A request service creates one for its call, hands it a
/// `Request` and gets a promise of the reply; it may drop the transport right after the call, as a
/// task in flight keeps what it needs until it completes.
///
/// Each transport has its own ephemeral session (no cookies, no cache shared with other requests)
/// whose completions and progress reports run one at a time on a serial queue of the transport's
/// own. Promises are created, and continue, on `Promises::defaultQueue()`.
///
/// Every operation is one send path with its own policy; the policies differ in what they check and
/// map:
///
/// | operation                          | reachability | token | `timeout` | counted | URL errors mapped | retry on -1005 | status mapping | "code" 4590 | last task |
/// |------------------------------------|--------------|-------|-----------|---------|-------------------|----------------|----------------|-------------|-----------|
/// | fetchDataWithHTTPResponse and the fetches built on it | yes | yes | yes | yes | -1001, -1009 | when `retry` | yes | yes | yes |
/// | fetchRawData                       | no  | yes | yes | yes | none         | no | no  | no  | yes |
/// | portalDataFetchService             | yes | yes | no  | no  | -1001, -1009 | no | yes | no  | yes |
/// | fetchData(for:) (a `URLRequest`)   | no  | no  | no  | no  | -1009        | no | yes | yes | yes |
/// | uploadData                         | no  | yes | no  | no  | none         | no | yes | yes | no  |
/// | uploadDataWithRawResponse          | no  | yes | no  | no  | none         | no | no  | no  | no  |
///
/// Status mapping: 0 → `CommonError::networkError(noNetwork)`, 400 →
/// `CommonError::networkError(emptyResponse)`, 401 → `CommonError::authError(invalidToken)` when the
/// body is a JSON object whose "code" is the number 1030, else `CommonError::responseError(invalidJSON)`,
/// 302 (one that was not followed) → `CommonError::responseError(httpRedirect)`; any other status
/// passes, 404 and 500 included. A body whose "code" is the number 4590 rejects with
/// `EnvironmentError::inPublishMode`. URL errors that are not mapped, cancellation (-999) included,
/// reject unchanged.
///
/// "Counted" operations raise the request count of `SDKManager::shared()` as the task starts and
/// lower it as its completion arrives, whatever the outcome, on the same instance. Before the host
/// has configured the library there is no instance and nothing is counted; the request itself goes
/// on (its own delegate decides about the token).
///
/// A completion that brings no error and no bytes rejects with
/// `CommonError::networkError(emptyResponse)`; one without an HTTP response where the operation
/// answers the response rejects with `CommonError::networkError(invalidResponse)`. The platform
/// session never delivers either for HTTP(S), but the promise must settle all the same.
class OMCORE_API NetworkService final : public NetworkServiceProtocol, public URLSessionDelegate {
 public:
  /// Creates the transport's own ephemeral session, with the transport as its delegate and a new
  /// serial queue for its completions. Neither argument is used: the given session is dropped and
  /// `saveKey` has no effect.
  NetworkService(std::shared_ptr<URLSessionProtocol> urlSession, bool saveKey);

  /// A transport that sends through `urlSession` as given (a session of the caller's, or a test's).
  /// Upload progress then reaches the delegate only when that session reports it to
  /// `didSendBodyData`.
  static std::shared_ptr<NetworkService> withSession(std::shared_ptr<URLSessionProtocol> urlSession);

  ~NetworkService() override;
  NetworkService(const NetworkService&) = delete;
  NetworkService& operator=(const NetworkService&) = delete;

  /// The session the transport sends through.
  std::shared_ptr<URLSessionProtocol> urlSession() const;
  /// The data task started last by fetchDataWithHTTPResponse (and the fetches built on it),
  /// fetchRawData, portalDataFetchService or fetchData(for:); upload tasks are never kept here.
  std::shared_ptr<URLSessionDataTaskProtocol> lastRequestDataTask() const;

  /// Receives upload progress; held weakly.
  std::shared_ptr<NetworkServiceDelegate> delegate() const;
  void setDelegate(std::weak_ptr<NetworkServiceDelegate> delegate);

  /// Cancels the last data task, if there is one; it then rejects with URLError -999 unchanged.
  void cancelAllRequest() override;

  /// `fetchData(urlRequest)`, then the bytes as an XML document; markup that is not one
  /// well-formed document rejects with `ResponseError::invalidXML`.
  Promise<OMLKit::XMLNode> fetchXML(const Request& urlRequest) override;
  /// `fetchData(urlRequest)`, then the bytes as a JSON object; bytes that are not JSON, or JSON of
  /// another shape, reject with `ResponseError::invalidJSON`.
  Promise<JSON> fetchJSONDict(const Request& urlRequest) override;
  /// `fetchData(urlRequest)`, then the bytes as an array of JSON objects; anything else rejects with
  /// `ResponseError::invalidJSON`.
  Promise<std::vector<JSON>> fetchJsonDictArray(const Request& urlRequest) override;
  /// `fetchData(urlRequest)`, then the bytes as UTF-8 text; bytes that are not UTF-8 reject with
  /// `ResponseError::invalidString`.
  Promise<std::string> fetchString(const Request& urlRequest) override;
  /// The unmapped fetch: platform errors unchanged, any HTTP status fulfils.
  Promise<HTTPRawDataResponse> fetchRawData(const Request& urlRequest) override;
  /// `fetchDataWithHTTPResponse(urlRequest, urlRequest.retryForNetworkConnectionLost)`, the bytes alone.
  Promise<Data> fetchData(const Request& urlRequest) override;
  /// The core fetch: see the table above.
  Promise<HTTPDataResponse> fetchDataWithHTTPResponse(const Request& urlRequest, bool retry) override;
  /// The fetch of the customer-portal sign-in.
  Promise<Data> portalDataFetchService(const Request& urlRequest) override;
  /// Sends an already built request: no token, no `timeout`, no reachability check, no count.
  Promise<Data> fetchData(const URLRequest& for_) override;
  /// Sends `data` as the body of an upload task, with "Content-Type" added and "Content-Length"
  /// set; errors unchanged, any HTTP status fulfils.
  Promise<HTTPRawDataResponse> uploadDataWithRawResponse(const Request& urlRequest, Data data,
                                                         std::string contentType) override;
  /// The same upload with the status mapping and the "code" 4590 check.
  Promise<Data> uploadData(const Request& urlRequest, Data data, std::string contentType) override;
  /// The two uploads of a body read as it is sent: "Content-Length" is `body.length()`, and a file
  /// of the body that cannot be read as the body says fails the upload with the session's
  /// `URLError` (`fileDoesNotExist`, `cannotOpenFile`).
  Promise<HTTPRawDataResponse> uploadDataWithRawResponse(const Request& urlRequest, HTTPBodySource body,
                                                         std::string contentType) override;
  Promise<Data> uploadData(const Request& urlRequest, HTTPBodySource body, std::string contentType) override;

  /// Session delegate: passes `totalBytesSent / totalBytesExpectedToSend` (as 32-bit floats) to
  /// the delegate. Nothing is reported while the expected total is unknown (zero or less).
  void didSendBodyData(URLSessionTask& task, std::int64_t bytesSent, std::int64_t totalBytesSent,
                       std::int64_t totalBytesExpectedToSend) override;

 private:
  struct InjectedSession {};
  NetworkService(InjectedSession, std::shared_ptr<URLSessionProtocol> urlSession);

  std::shared_ptr<detail::NetworkServiceCore> core_;
};

namespace detail {

/// The error an HTTP status stands for (see `NetworkService`), or nothing.
std::optional<CommonError> errorFromHTTPResponse(const HTTPURLResponse& response, const std::optional<Data>& data);
/// Whether `data` is a JSON object whose "code" holds the number 1030.
bool invalidTokenErrorFromServerResponse(const std::optional<Data>& data);
/// `EnvironmentError::inPublishMode` when `data` is a JSON object whose "code" holds the number 4590.
std::optional<EnvironmentError> errorFromAPIResponse(const std::optional<Data>& data);

}  // namespace detail

}  // namespace omcore
