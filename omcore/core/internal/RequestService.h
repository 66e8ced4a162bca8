#pragma once

// The one shape of the library's request services (internal: not installed, not in the umbrella
// header). A service class keeps its public face (its constructor, `ResultType`, `execute()`, the
// request it will send) and hands the sending to `detail::RequestService`: the request, how the
// reply is read, and whether the reply is kept in a cache once it has been read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "omcore/core/NetworkService.h"
#include "omcore/core/Request.h"
#include "omcore/core/internal/ReplyStatus.h"
#include "omcore/platform/Data.h"
#include "omcore/platform/HTTPBodySource.h"
#include "omcore/platform/JSON.h"
#include "omcore/platform/Promise.h"

namespace omcore::detail {

/// Decodes `body` (none: no bytes) as a JSON object and hands it to `use`; throws
/// `Error(ResponseError::invalidJSON)` for anything else. Kept out of line, so that the services
/// that read no JSON need no JSON header.
void withReplyObject(const Data* body, const std::function<void(const JSON&)>& use);

/// How a service reads its reply into `T`. Runs on `Promises::defaultQueue()`; what it throws
/// rejects the service's promise unchanged.
template <class T>
struct ReplyReader {
  /// `body` is null only for a reply of an unmapped send that came without bytes; `response` is
  /// empty for the customer-portal send, which answers none.
  std::function<T(const Data* body, const HTTPURLResponse& response)> read;

  /// The body as a JSON object (`ResponseError::invalidJSON` for anything else), then `f`.
  static ReplyReader jsonObject(std::function<T(const JSON&)> f) {
    return {[f = std::move(f)](const Data* body, const HTTPURLResponse&) {
      std::optional<T> value;
      withReplyObject(body, [&](const JSON& object) { value.emplace(f(object)); });
      return std::move(*value);
    }};
  }
  /// The bytes with the HTTP response they came in.
  static ReplyReader response(std::function<T(const Data& body, const HTTPURLResponse& response)> f) {
    return {[f = std::move(f)](const Data* body, const HTTPURLResponse& response) {
      return body ? f(*body, response) : f(Data(), response);
    }};
  }
  /// `reader`, for a reply whose HTTP status is within 200-299 only: any other status rejects
  /// with `HTTPStatusError` before the body is read, so an error page never passes for the answer
  /// (nor reaches a cache). For the sends that answer an HTTP response.
  static ReplyReader successful(ReplyReader reader) {
    return {[read = std::move(reader.read)](const Data* body, const HTTPURLResponse& response) {
      requireSuccessfulStatus(response.statusCode);
      return read(body, response);
    }};
  }
  /// The reply as it came, for the unmapped sends (`T` = `HTTPRawDataResponse`).
  static ReplyReader raw() {
    return {[](const Data* body, const HTTPURLResponse& response) {
      return HTTPRawDataResponse{body ? std::optional<Data>(*body) : std::nullopt, response};
    }};
  }
};

/// Where a reply's bytes go once they have been read: nowhere (the default), or a store such as
/// the metadata cache (`detail::metaCache` in omcore/storage/internal/MetaCache.h). The store is
/// called only after the reader succeeded, so a reply that does not read never replaces a good one.
struct ReplyCache {
  std::function<void(const Data&)> store;
};

/// Which transport operation sends the request (see `NetworkService`).
enum class Sending {
  /// `fetchDataWithHTTPResponse(request, request.retryForNetworkConnectionLost)`.
  fetch,
  /// `portalDataFetchService`: no request count, no "code" 4590 check, no HTTP response.
  portalFetch,
  /// `fetchRawData`: any status fulfils, the body may be absent.
  unmappedFetch,
  /// `uploadDataWithRawResponse` of `upload`: any status fulfils, the body may be absent.
  unmappedUpload,
  /// `uploadData` of `upload`: the fetches' status mapping and "code" 4590 check; no response.
  upload,
};

/// A body sent as an upload task's body, read from where its bytes lie as it goes out.
struct UploadBody {
  HTTPBodySource body;
  std::string contentType;
};

/// One call of a request service:
///
///     return detail::RequestService<UserInfo>{
///         .request = customUrlRequest,
///         .reader = detail::ReplyReader<UserInfo>::jsonObject([](const JSON& reply) { ... }),
///         .cache = detail::metaCache(MetaTableKeys::userInfo()),
///     }.execute();
///
/// A request that could not be built (`Request::buildError()`: its path could not be made, the
/// library is not configured, ...) rejects with its build error before anything else happens:
/// no reachability check, no token, nothing sent or counted.
template <class T>
struct RequestService {
  Request request;
  ReplyReader<T> reader;
  ReplyCache cache{};
  Sending sending = Sending::fetch;
  /// `Sending::unmappedUpload` and `Sending::upload` only.
  std::optional<UploadBody> upload{};
  /// The transport to send on. None given: a new `NetworkService` for this call. A service that
  /// keeps a replaceable transport passes it as it is; a null one rejects with
  /// `RequestError::invalidRequest` (after a build error), nothing sent.
  std::optional<std::shared_ptr<NetworkServiceProtocol>> transport{};
  /// Given to the new transport made for this call (held weakly there): it hears the upload's
  /// progress. Not used with a `transport` of the caller's, whose delegate is the caller's own.
  std::weak_ptr<NetworkServiceDelegate> progressDelegate{};

  Promise<T> execute() const& { return run(upload); }
  /// The same; an upload body moves into the transport instead of being copied.
  Promise<T> execute() && { return run(std::move(upload)); }

 private:
  Promise<T> run(std::optional<UploadBody> body) const {
    if (const auto& error = request.buildError()) return Promise<T>::rejected(*error);
    std::shared_ptr<NetworkServiceProtocol> via = transport ? *transport : [this] {
      auto made = std::make_shared<NetworkService>(nullptr, false);
      made->setDelegate(progressDelegate);
      return std::shared_ptr<NetworkServiceProtocol>(std::move(made));
    }();
    if (!via) return Promise<T>::rejected(CommonError::requestError(RequestError::invalidRequest));
    // Read first, stored only once read.
    auto finish = [reader = reader, cache = cache](const Data* body, const HTTPURLResponse& response) {
      T value = reader.read(body, response);
      if (cache.store && body) cache.store(*body);
      return value;
    };
    const auto queue = Promises::defaultQueue();
    switch (sending) {
      case Sending::fetch:
        return via->fetchDataWithHTTPResponse(request, request.retryForNetworkConnectionLost)
            .map(queue, [finish](const HTTPDataResponse& reply) { return finish(&reply.data, reply.response); });
      case Sending::portalFetch:
        return via->portalDataFetchService(request).map(queue, [finish](const Data& body) {
          return finish(&body, HTTPURLResponse{});
        });
      case Sending::unmappedFetch:
        return via->fetchRawData(request).map(queue, [finish](const HTTPRawDataResponse& reply) {
          return finish(reply.data ? &*reply.data : nullptr, reply.response);
        });
      case Sending::unmappedUpload:
        return via
            ->uploadDataWithRawResponse(request, body ? std::move(body->body) : HTTPBodySource(),
                                        body ? std::move(body->contentType) : std::string())
            .map(queue, [finish](const HTTPRawDataResponse& reply) {
              return finish(reply.data ? &*reply.data : nullptr, reply.response);
            });
      case Sending::upload:
        return via
            ->uploadData(request, body ? std::move(body->body) : HTTPBodySource(),
                         body ? std::move(body->contentType) : std::string())
            .map(queue, [finish](const Data& reply) { return finish(&reply, HTTPURLResponse{}); });
    }
    return Promise<T>::rejected(CommonError::requestError(RequestError::invalidRequest));
  }
};

}  // namespace omcore::detail
