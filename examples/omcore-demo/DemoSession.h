#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "examples/omcore-demo/DemoOptions.h"
#include "omcore/core/Result.h"

namespace omcore::tools {
class SamplePlatformServer;
}

namespace omcore::demo {

/// The demo gave up waiting for an answer of the library.
struct AnswerTimedOut {
  int seconds = 0;
  friend bool operator==(const AnswerTimedOut&, const AnswerTimedOut&) = default;
};
std::string errorDescription(const AnswerTimedOut& error);

/// Everything one run of the demo sets up, undone in reverse order when it goes away: the
/// in-process sample platform (when no server is given), the extra trusted CA, the library's data
/// folder and the configured library with the demo delegate.
class DemoSession {
 public:
  /// Throws std::runtime_error (or the sample platform's data error) when it cannot be set up.
  explicit DemoSession(const DemoOptions& options);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  /// The platform the library talks to.
  const std::string& serverURL() const { return serverURL_; }
  /// Whether the sample platform runs in this process.
  bool runsSamplePlatform() const { return samplePlatform_ != nullptr; }

  /// Calls `start` with a completion and waits for that completion (never inside the call: the
  /// library answers on its own queue). An answer that does not come within the timeout becomes a
  /// failure with `AnswerTimedOut`.
  template <class T>
  Result<T> await(const std::function<void(ResultCompletion<T>)>& start) const {
    auto answer = std::make_shared<std::promise<Result<T>>>();
    auto future = answer->get_future();
    start([answer](Result<T> result) { answer->set_value(std::move(result)); });
    if (future.wait_for(std::chrono::seconds(timeoutSeconds_)) != std::future_status::ready) {
      return Result<T>::failure(AnswerTimedOut{timeoutSeconds_});
    }
    return future.get();
  }

 private:
  std::unique_ptr<tools::SamplePlatformServer> samplePlatform_;
  std::string serverURL_;
  int timeoutSeconds_;
};

/// Whether the URL names this machine (127.0.0.0/8, "localhost" or [::1]).
bool isLoopbackURL(const std::string& url);

}  // namespace omcore::demo
