/*
 * Stands in for a network session in tests, answering requests inside the process from handlers
 * the test registers. A resumed task records its request, looks up a handler on the global queue
 * and turns the reply into a response, a URL error or a wait. The session and its tasks share one
 * State, whose mutex guards the routes, the recorded requests, the idle tasks and the executor.
 * Reply, cancellation, time-out and release compete to end a task, and the first one decides what
 * the completion receives.
 */
#include "testing/CannedSession.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>

#include "omcore/core/internal/SessionOverride.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/URLError.h"

namespace omcore::testing {

namespace {

std::string lowercased(std::string text) {
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char may hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

/// The host part of a server given as a host or an origin: the scheme and any path are dropped.
std::string serverKey(std::string_view server) {
  if (auto scheme = server.find("://"); scheme != std::string_view::npos) server.remove_prefix(scheme + 3);
  server = server.substr(0, server.find('/'));
  return lowercased(std::string(server));
}

/// Splits a URL the way it goes on the wire: the target is the path and the query, undecoded; the
/// fragment never travels.
CannedRequest recordedRequest(const URLRequest& request, Data body) {
  CannedRequest recorded;
  std::string url = request.url.substr(0, request.url.find('#'));
  recorded.url = url;
  recorded.method = request.httpMethod;
  recorded.httpVersion = "HTTP/1.1";
  recorded.headers = request.headers;
  recorded.body = std::move(body);

  std::string_view rest = url;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) {
    recorded.scheme = lowercased(std::string(rest.substr(0, scheme)));
    rest.remove_prefix(scheme + 3);
    auto authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    // User information is dropped so that the host compares equal to the key a route was
    // registered under.
    if (auto userInfo = authority.rfind('@'); userInfo != std::string_view::npos) authority.remove_prefix(userInfo + 1);
    recorded.host = lowercased(std::string(authority));
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
  }
  std::string target(rest);
  if (target.empty() || target.front() == '?') target.insert(0, "/");
  recorded.target = target;
  auto question = target.find('?');
  recorded.path = target.substr(0, question);
  if (question != std::string::npos) recorded.rawQuery = target.substr(question + 1);
  return recorded;
}

/// The reply's header fields as a response carries them: repeated names combined with ", ".
HTTPHeaderFields responseHeaders(const HeaderList& headers) {
  HTTPHeaderFields fields;
  for (const auto& [name, value] : headers) {
    // Names are compared without regard to case and the first spelling is kept: "X: a" and "x: b"
    // become "X: a, b".
    auto same = std::find_if(fields.begin(), fields.end(),
                             [&](const auto& field) { return lowercased(field.first) == lowercased(name); });
    if (same == fields.end()) {
      fields.emplace_back(name, value);
    } else {
      same->second += ", " + value;
    }
  }
  return fields;
}

Error urlError(long code, const std::string& url, std::string message) {
  return Error(URLError{code, std::move(message), url});
}

// Declared ahead because State holds pointers to tasks, while the task's own code needs State to
// be complete.
class CannedTask;

}  // namespace

// Defined only here, so other code sees an incomplete type and cannot create one; this leads
// construction through make and thus into a shared_ptr.
struct CannedSession::Token {};

struct CannedSession::State {
  explicit State(std::string host) : defaultHost(std::move(host)) {}

  using Key = std::tuple<std::string, std::string, std::string>;  // method, host, path

  mutable std::mutex mutex;
  mutable std::condition_variable requestArrived;
  const std::string defaultHost;
  std::map<Key, Handler> routes;
  Handler catchAll;
  std::vector<CannedRequest> requests;
  /// Tasks whose reply is idle, kept alive as a session keeps its tasks in flight.
  std::vector<std::shared_ptr<CannedTask>> idle;
  /// Requests received before the last releaseIdle(): their replies may not stay idle.
  std::size_t releasedThrough = 0;
  Executor executor;
  // Being serial, it runs completions one at a time when no executor is set.
  const DispatchQueue queue = DispatchQueue::serial("omcore.testing.CannedSession");

  void deliver(std::function<void()> work) {
    Executor chosen;
    {
      // The executor is copied under the lock but called outside it, as it may run the work inline
      // and that work may call back into the session.
      std::lock_guard lock(mutex);
      chosen = executor;
    }
    if (chosen) {
      chosen(std::move(work));
    } else {
      queue.async(std::move(work));
    }
  }

  Handler handlerFor(const CannedRequest& request) {
    std::lock_guard lock(mutex);
    // The request's own host wins over a route for any server, and the catch-all comes last; it
    // may be empty. The key holds the path without its query, so a route for "/a" also answers
    // "/a?x=1". The handler is returned as a copy and runs without the lock, so it may use the
    // session itself.
    auto route = routes.find({request.method, request.host, request.path});
    if (route != routes.end()) return route->second;
    route = routes.find({request.method, CannedSession::anyServer, request.path});
    if (route != routes.end()) return route->second;
    return catchAll;
  }
};

namespace {

/// One request's life, as the platform's task has it: created suspended, answered once.
class CannedTask final : public URLSessionDataTaskProtocol, public std::enable_shared_from_this<CannedTask> {
 public:
  CannedTask(std::shared_ptr<CannedSession::State> state, URLRequest request, Data body,
             DataTaskCompletion completion)
      : state_(std::move(state)),
        request_(std::move(request)),
        body_(std::move(body)),
        completion_(std::move(completion)) {}

  void resume() override {
    // A second resume does nothing, and a task cancelled before its start is never recorded.
    if (started_.exchange(true) || finished_) return;
    auto recorded = recordedRequest(request_, body_);
    {
      std::lock_guard lock(state_->mutex);
      // Read under the same lock as the push below, so the number is exactly the request's index
      // in the list.
      sequence_ = state_->requests.size();
      state_->requests.push_back(recorded);
    }
    state_->requestArrived.notify_all();
    // The handler runs on another queue, so a slow one does not hold up the caller of resume. The
    // captured pointer keeps the task alive until it is answered.
    DispatchQueue::global().async([self = shared_from_this(), recorded = std::move(recorded)] { self->answer(recorded); });
  }

  void cancel() override { fail(URLError::cancelled, "cancelled"); }

  /// Ends the task with a URL-loading error unless it has completed.
  void fail(long code, const char* message) { finish(std::nullopt, std::nullopt, urlError(code, request_.url, message)); }

  /// Decides the outcome once; the first caller wins.
  bool finish(std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
    // The exchange lets a single thread through, which is what makes moving the completion out
    // below sound.
    if (finished_.exchange(true)) return false;
    state_->deliver([completion = std::move(completion_), data = std::move(data), response = std::move(response),
                     error = std::move(error)]() mutable {
      completion(std::move(data), std::move(response), std::move(error));
    });
    return true;
  }

 private:
  void answer(const CannedRequest& request) {
    auto handler = state_->handlerFor(request);
    if (!handler) {
      respond(Reply::text(404));
      return;
    }
    std::optional<CannedReply> canned;
    // An exception from a handler becomes a 500 reply with its message, so the waiting test sees
    // the cause in the response.
    try {
      canned.emplace(handler(request));
    } catch (const std::exception& exception) {
      canned.emplace(Reply::text(500, std::string("handler threw: ") + exception.what()));
    }
    if (canned->urlErrorCode()) {
      fail(*canned->urlErrorCode(), "canned failure");
      return;
    }
    const Reply& reply = canned->reply();
    switch (reply.kind) {
      case Reply::Kind::normal:
        respond(reply);
        return;
      case Reply::Kind::slow: {
        // The chunks are joined and delivered in one piece, without pauses; any body set on the
        // reply is replaced by them.
        Reply whole = reply;
        whole.body.clear();
        for (const auto& chunk : reply.chunks) whole.body += chunk;
        respond(whole);
        return;
      }
      case Reply::Kind::drop:
      case Reply::Kind::truncated:
        // No partial data is passed on: the completion gets the error alone.
        fail(URLError::networkConnectionLost, "the connection closed before a whole reply");
        return;
      case Reply::Kind::idle:
        waitIdle();
        return;
    }
  }

  void respond(const Reply& reply) {
    HTTPURLResponse response;
    response.url = recordedRequest(request_, {}).url;
    response.statusCode = reply.status;
    response.headers = responseHeaders(reply.headers);
    finish(Data(reply.body.begin(), reply.body.end()), std::move(response), std::nullopt);
  }

  void waitIdle() {
    bool released;
    {
      // Check and insertion share one lock, so releaseIdle either finds the task in the list or
      // has already counted its request. Say requests 0 and 1 are recorded and releaseIdle sets
      // the mark to 2: if request 1 only then turns idle, 1 < 2 ends it at once, while a later
      // request 2 may wait.
      std::lock_guard lock(state_->mutex);
      released = sequence_ < state_->releasedThrough;
      if (!released) state_->idle.push_back(shared_from_this());
    }
    if (released) {
      fail(URLError::networkConnectionLost, "the connection closed");
      return;
    }
    // As on the wire, a reply that never comes ends when the request's time-out passes.
    const double seconds = request_.timeoutInterval > 0 ? request_.timeoutInterval : 60.0;
    // The timer holds the task weakly, so it does not prolong its life; if the task has ended by
    // then, the failure has no effect.
    DispatchQueue::global().asyncAfter(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)),
        [weak = weak_from_this()] {
          if (auto self = weak.lock()) self->fail(URLError::timedOut, "the request timed out");
        });
  }

  // Shared ownership lets a task finish its work after the session object is gone.
  const std::shared_ptr<CannedSession::State> state_;
  const URLRequest request_;
  const Data body_;
  DataTaskCompletion completion_;  // moved out when finishing
  std::size_t sequence_ = 0;  // its place among the session's requests, set when it starts
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
};

}  // namespace

CannedReply::CannedReply(Reply reply) : reply_(std::move(reply)) {}

CannedReply CannedReply::failure(long urlErrorCode) {
  CannedReply canned;
  canned.urlErrorCode_ = urlErrorCode;
  return canned;
}

std::shared_ptr<CannedSession> CannedSession::make(std::string baseURL) {
  return std::make_shared<CannedSession>(Token{}, std::move(baseURL));
}

// The host is read from the member because the parameter has been moved from, so baseURL_ has to
// be declared before state_.
CannedSession::CannedSession(const Token&, std::string baseURL)
    : baseURL_(std::move(baseURL)), state_(std::make_shared<State>(serverKey(baseURL_))) {}

// An idle task and the State own each other; emptying the list breaks that cycle and gives the
// waiting completions their error.
CannedSession::~CannedSession() { releaseIdle(); }

// shared_from_this needs a session that a shared_ptr already owns, as one from make is.
void CannedSession::install() { detail::setSessionOverride(shared_from_this()); }

void CannedSession::uninstall() { detail::setSessionOverride(nullptr); }

void CannedSession::on(const std::string& method, const std::string& path, CannedReply reply) {
  on(method, path, [reply = std::move(reply)](const CannedRequest&) { return reply; });
}

void CannedSession::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  // Registering the same method, host and path again replaces the earlier handler.
  state_->routes[{method, state_->defaultHost, path}] = std::move(handler);
}

void CannedSession::onServer(const std::string& server, const std::string& method, const std::string& path,
                             CannedReply reply) {
  onServer(server, method, path, [reply = std::move(reply)](const CannedRequest&) { return reply; });
}

void CannedSession::onServer(const std::string& server, const std::string& method, const std::string& path,
                             Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{method, serverKey(server), path}] = std::move(handler);
}

void CannedSession::onAnyRequest(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->catchAll = std::move(handler);
}

std::string CannedSession::url(std::string_view pathAndQuery) const { return baseURL_ + std::string(pathAndQuery); }

std::string CannedSession::host() const { return state_->defaultHost; }

std::vector<CannedRequest> CannedSession::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t CannedSession::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

bool CannedSession::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  // The count covers all requests since the session was made, and the condition is tested before
  // waiting, so requests that came earlier satisfy it at once.
  return state_->requestArrived.wait_for(lock, timeout, [&] { return state_->requests.size() >= count; });
}

void CannedSession::releaseIdle() {
  std::vector<std::shared_ptr<CannedTask>> idle;
  {
    std::lock_guard lock(state_->mutex);
    idle.swap(state_->idle);
    state_->releasedThrough = state_->requests.size();
  }
  // The tasks are failed after the lock is released, because finishing one calls deliver, which
  // takes the same mutex and would deadlock.
  for (auto& task : idle) {
    task->fail(URLError::networkConnectionLost, "the connection closed");
  }
}

void CannedSession::setDeliveryExecutor(Executor executor) {
  std::lock_guard lock(state_->mutex);
  state_->executor = std::move(executor);
}

std::shared_ptr<URLSessionDataTaskProtocol> CannedSession::dataTask(URLRequest request,
                                                                    DataTaskCompletion completionHandler) {
  // Copied in a statement of its own, because the request is moved in the call below and the order
  // in which arguments are evaluated is not fixed.
  Data body = request.httpBody.value_or(Data{});
  return std::make_shared<CannedTask>(state_, std::move(request), std::move(body), std::move(completionHandler));
}

std::shared_ptr<URLSessionDataTaskProtocol> CannedSession::uploadTask(URLRequest request, Data data,
                                                                      DataTaskCompletion completionHandler) {
  // The upload's data is the body that gets recorded, so a body set on the request is discarded.
  request.httpBody.reset();
  return std::make_shared<CannedTask>(state_, std::move(request), std::move(data), std::move(completionHandler));
}

}  // namespace omcore::testing
