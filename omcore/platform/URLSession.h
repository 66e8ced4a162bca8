#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omcore/platform/Data.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Export.h"
#include "omcore/platform/HTTPBodySource.h"

namespace omcore {

/// Header fields in order. Names compare case-insensitively; a name appears once (callers combine
/// repeated fields with addValue).
using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

/// One HTTP request, as a value.
struct OMCORE_API URLRequest {
  std::string url;
  std::string httpMethod = "GET";
  HTTPHeaderFields headers;
  std::optional<Data> httpBody;
  /// Seconds without a byte moving (either way, connecting included) before the task fails with
  /// URLError::timedOut. Zero or less means 60. The whole transfer is capped by
  /// `URLSession::limits().totalTimeoutInterval`.
  double timeoutInterval = 60.0;
  /// The largest reply body accepted, in bytes; past it the transfer stops and the task fails with
  /// URLError::dataLengthExceedsMaximum. Absent: `URLSession::limits().replyBodyLength`.
  std::optional<std::uint64_t> maximumBodyLength;

  URLRequest() = default;
  explicit URLRequest(std::string url, double timeoutInterval = 60.0);

  /// Replaces the field (keeping its place), or removes it when `value` is nullopt.
  void setValue(std::optional<std::string> value, const std::string& field);
  /// Appends to the field's value with ",", or adds the field.
  void addValue(const std::string& value, const std::string& field);
  std::optional<std::string> value(const std::string& field) const;

  friend bool operator==(const URLRequest&, const URLRequest&) = default;
};

/// The reply to an HTTP request: the final one after redirects.
struct OMCORE_API HTTPURLResponse {
  std::string url;  ///< the final URL
  long statusCode = 0;
  /// The final reply's header fields in order; repeated names combined with ", ".
  HTTPHeaderFields headers;

  std::optional<std::string> value(const std::string& field) const;

  friend bool operator==(const HTTPURLResponse&, const HTTPURLResponse&) = default;
};

/// Called once per task: data and response for every HTTP reply whatever its status (an empty body
/// is empty Data), or an Error (a URLError) when no reply came.
using DataTaskCompletion =
    std::function<void(std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<Error>)>;

class URLSessionTask;

/// Progress calls for a session's tasks. They run where the session's completions run, serialised
/// with them, never on the network thread.
class OMCORE_API URLSessionDelegate {
 public:
  virtual ~URLSessionDelegate() = default;
  /// Request body bytes went out: `bytesSent` since the last call, `totalBytesSent` so far. The
  /// last call of a task whose body was sent whole has totalBytesSent == totalBytesExpectedToSend.
  virtual void didSendBodyData([[maybe_unused]] URLSessionTask& task, [[maybe_unused]] std::int64_t bytesSent,
                               [[maybe_unused]] std::int64_t totalBytesSent,
                               [[maybe_unused]] std::int64_t totalBytesExpectedToSend) {}
};

namespace detail {
struct SessionCore;
struct Transfer;
}  // namespace detail

/// One request's life. Created suspended by the session; `resume()` starts it.
class OMCORE_API URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
 public:
  enum class State { running, suspended, canceling, completed };

  ~URLSessionTask();
  URLSessionTask(const URLSessionTask&) = delete;
  URLSessionTask& operator=(const URLSessionTask&) = delete;

  /// Starts the task; does nothing once it has started, been cancelled or completed.
  void resume();
  /// Ends the task with URLError::cancelled unless it has already completed. Also before resume().
  void cancel();

  std::uint64_t taskIdentifier() const { return identifier_; }
  State state() const;
  const URLRequest& originalRequest() const { return request_; }

  struct Token;  // lets only the session construct tasks
  OMCORE_HIDDEN URLSessionTask(const Token&, std::shared_ptr<detail::SessionCore> session, URLRequest request,
                 DataTaskCompletion completion, std::optional<HTTPBodySource> bodySource = std::nullopt);

 private:
  friend struct detail::Transfer;

  /// Decides the outcome once; the first caller wins. Posts the completion to the session's queue.
  bool finish(std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error);
  void reportBodySent(std::int64_t bytesSent, std::int64_t totalBytesSent, std::int64_t totalExpected);

  const std::uint64_t identifier_;
  const URLRequest request_;
  /// The body of an upload task sent from where its bytes lie (instead of `request_.httpBody`).
  const std::optional<HTTPBodySource> bodySource_;
  const std::shared_ptr<detail::SessionCore> session_;
  DataTaskCompletion completion_;  // moved out when finishing

  mutable std::mutex mutex_;
  State state_ = State::suspended;
  std::weak_ptr<detail::Transfer> transfer_;  // while the network thread has it
  std::atomic<bool> finished_{false};
  std::atomic<bool> completionDelivered_{false};
};

/// Loads URLs over HTTP and HTTPS. All sessions share one network thread; each session delivers its
/// completions and delegate calls one at a time on its delegate executor.
///
/// Ephemeral: no cookies, no cache. TLS peers are always verified. Redirects (301, 302, 303, 307,
/// 308) are followed, at most 16, to http and https only: 303 turns any method but HEAD into a GET
/// without body, 301 and 302 turn POST into one, 307 and 308 keep method and body. Authorization
/// and Cookie fields never follow a redirect to another origin (scheme, host or port).
class OMCORE_API URLSession : public std::enable_shared_from_this<URLSession> {
 public:
  struct Configuration {
    /// Where completions and delegate calls run. It must run the work later, not inline. The
    /// session serialises what it hands over even when the executor runs things in parallel.
    /// Default: a small pool of callback threads of this module, never the network thread.
    std::function<void(std::function<void()>)> delegateExecutor;
  };

  static std::shared_ptr<URLSession> make(Configuration configuration = {},
                                          std::weak_ptr<URLSessionDelegate> delegate = {});

  ~URLSession();
  URLSession(const URLSession&) = delete;
  URLSession& operator=(const URLSession&) = delete;

  std::shared_ptr<URLSessionTask> dataTask(URLRequest request, DataTaskCompletion completion);
  /// A task that sends `body` as the request body (it replaces request.httpBody).
  std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, Data body, DataTaskCompletion completion);
  /// A task that sends `body` as the request body, read from where its bytes lie as they go out (it
  /// replaces request.httpBody): a file's bytes are never all in memory. A file that cannot be read
  /// as the body said fails the task with the reader's `URLError`.
  std::shared_ptr<URLSessionTask> uploadTask(URLRequest request, HTTPBodySource body, DataTaskCompletion completion);

  /// Cancels every task of the session that has not completed yet.
  void invalidateAndCancel();

  /// One more CA (a PEM file, one or more certificates) that every session trusts in addition to
  /// the system's, for connections opened from now on; nullopt removes it. The file is checked
  /// here: one that does not exist, is no regular file or holds no certificate is answered with a
  /// `SettingError` (`fileNotFound`, `notAFile`, `noCertificate`), told to the diagnostics too.
  /// It is the setting all the same: a file that cannot be read makes HTTPS connections fail with a
  /// URLError in the -1200 range rather than trust less (or trust an earlier CA the host replaced).
  /// Nothing when all is well.
  static std::optional<Error> setAdditionalTrustedCAFile(std::optional<std::filesystem::path> file);

  /// Process-wide bounds every task gets, so that no server can hold the host's memory or a
  /// request for as long as it likes.
  struct Limits {
    /// Reply bodies of requests that set no `maximumBodyLength` of their own (API replies).
    std::uint64_t replyBodyLength = 32 * 1024 * 1024;
    /// What file and image downloads set as their `maximumBodyLength`.
    std::uint64_t fileDownloadBodyLength = 256 * 1024 * 1024;
    /// Seconds a task may take in all, redirects included, however steadily bytes move; past it
    /// the task fails with URLError::timedOut. The idle `URLRequest::timeoutInterval` applies too.
    double totalTimeoutInterval = 600.0;
  };
  /// The limits read by tasks started from now on. Zero (or, for the deadline, any value that is
  /// not positive and finite) is taken as the default.
  static void setLimits(Limits limits);
  static Limits limits();

  struct Token;
  URLSession(const Token&, Configuration configuration, std::weak_ptr<URLSessionDelegate> delegate);

 private:
  std::shared_ptr<detail::SessionCore> core_;
};

}  // namespace omcore
