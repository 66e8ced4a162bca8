#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/core/URLSessionProtocol.h"
#include "testing/FakePlatformServer.h"

namespace omcore::testing {

/// One request as the canned session received it: what the fake server would have recorded, plus
/// the URL it was sent to (the server can tell neither the scheme nor the host it was asked for).
struct CannedRequest : RecordedRequest {
  std::string url;     ///< the whole URL as sent, fragment removed
  std::string scheme;  ///< "https", "http", ... as written in the URL
  std::string host;    ///< the URL's authority: host, and ":port" when the URL names one
};

/// What the canned session answers: one of the fake server's replies, or a URL-loading failure.
/// The server's misbehaviours become what the platform session reports for them: a dropped or
/// truncated reply fails with `URLError::networkConnectionLost`; an idle one stays pending until
/// the task is cancelled (`cancelled`), its request's time-out passes (`timedOut`) or
/// `releaseIdle()` ends it (`networkConnectionLost`); a slow one arrives whole.
class CannedReply {
 public:
  CannedReply(Reply reply);  // NOLINT(google-explicit-constructor): a reply is a canned reply
  /// The task fails with a `URLError` of this code, without an HTTP response.
  static CannedReply failure(long urlErrorCode);

  const Reply& reply() const { return reply_; }
  const std::optional<long>& urlErrorCode() const { return urlErrorCode_; }

 private:
  CannedReply() = default;
  Reply reply_;
  std::optional<long> urlErrorCode_;
};

/// An in-process stand-in for the network, for service tests: a `URLSessionProtocol` that answers
/// each request from a table of canned replies keyed by method, host and path, and records every
/// request in the order it was started (method, target, headers in order, body), as the fake
/// platform server does. Installed with `install()`, it serves every transport the library makes
/// on its own, whatever server a service addresses.
///
/// Like the platform session it never completes a task inline: replies are worked out on a global
/// queue (a handler may block) and delivered one at a time through the delivery executor, by
/// default a serial queue of the session's own. A test that wants to decide when, and in which
/// order, replies arrive gives it a `ManualExecutor`.
class CannedSession final : public URLSessionProtocol, public std::enable_shared_from_this<CannedSession> {
 public:
  using Handler = std::function<CannedReply(const CannedRequest&)>;
  using Executor = std::function<void(std::function<void()>)>;

  static constexpr const char* anyServer = "*";

  /// `baseURL` names the server of the routes registered with a path alone, "https://platform.test"
  /// unless given.
  static std::shared_ptr<CannedSession> make(std::string baseURL = "https://platform.test");

  /// Makes this session the one every transport of the library sends through (until `uninstall`).
  void install();
  /// Restores the transports' own sessions.
  static void uninstall();

  /// Routes match the method, the host (with the port, if the URL names one) and the exact path,
  /// undecoded and without the query. Later registrations of the same key replace earlier ones.
  /// Requests no route matches go to the catch-all, or get an empty 404.
  void on(const std::string& method, const std::string& path, CannedReply reply);
  void on(const std::string& method, const std::string& path, Handler handler);
  /// The same for another server: `server` is a host ("portal.example", "h:8443") or an origin
  /// ("https://portal.example"), whose scheme is ignored; `anyServer` matches every host that has
  /// no route of its own for the method and path.
  void onServer(const std::string& server, const std::string& method, const std::string& path, CannedReply reply);
  void onServer(const std::string& server, const std::string& method, const std::string& path, Handler handler);
  void onAnyRequest(Handler handler);

  /// The default server, e.g. "https://platform.test"; url() appends a path and query to it.
  const std::string& baseURL() const { return baseURL_; }
  std::string url(std::string_view pathAndQuery) const;
  /// The default server's host, e.g. "platform.test".
  std::string host() const;

  std::vector<CannedRequest> requests() const;
  std::size_t requestCount() const;
  /// Waits until at least `count` requests have been started; false on timeout.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  /// Ends the idle reply of every request received so far with `URLError::networkConnectionLost`
  /// (also one whose reply is still being worked out).
  void releaseIdle();

  /// Where completions run from now on; an empty function restores the session's serial queue.
  void setDeliveryExecutor(Executor executor);

  std::shared_ptr<URLSessionDataTaskProtocol> dataTask(URLRequest request,
                                                       DataTaskCompletion completionHandler) override;
  std::shared_ptr<URLSessionDataTaskProtocol> uploadTask(URLRequest request, Data data,
                                                         DataTaskCompletion completionHandler) override;

  struct State;
  struct Token;
  CannedSession(const Token&, std::string baseURL);
  ~CannedSession() override;

 private:
  std::string baseURL_;
  std::shared_ptr<State> state_;
};

}  // namespace omcore::testing
