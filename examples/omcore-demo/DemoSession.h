#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "examples/omcore-demo/DemoOptions.h"
#include "omcore/app/MintaraPortalDomains.h"
#include "omcore/core/Result.h"
#include "omcore/platform/Error.h"
#include "omcore/platform/Promise.h"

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

/// A step of setting up failed with the library's own error: a setting it refused (the CA file,
/// the data folder) or its start-up (the database).
struct DemoSetUpFailure {
  std::string step;  ///< "data folder", "trusted CA", "start-up"
  Error error;
};

/// Everything one run of the demo sets up, undone in reverse order when it goes away: the
/// library's data folder, the in-process sample platform (when no server is given) and its portal
/// data centre, the extra trusted CA and the configured library with the demo delegate.
///
/// Without --data-dir the library's files go to a folder of the demo's own under the system's
/// temporary folder, never to the user's data folders: "omcore-demo-<uid>" for a given server
/// (kept, so its caches serve the next run), and a fresh folder removed at the end for the
/// in-process sample platform (its port, and so every link it serves, changes with each run).
class DemoSession {
 public:
  /// Throws `DemoSetUpFailure`, or std::runtime_error (or the sample platform's data error) when it
  /// cannot be set up; what it set up by then is undone.
  explicit DemoSession(const DemoOptions& options);
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  /// The platform the library talks to.
  const std::string& serverURL() const { return serverURL_; }
  /// Whether the sample platform runs in this process.
  bool runsSamplePlatform() const { return samplePlatform_ != nullptr; }
  /// The folder the library keeps its files in (Documents and Caches under it).
  const std::filesystem::path& dataDirectory() const { return dataDirectory_; }
  /// Whether that folder is removed when the session ends.
  bool removesDataDirectory() const { return removesDataDirectory_; }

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
  void setUp(const DemoOptions& options);
  void tearDown() noexcept;

  std::unique_ptr<tools::SamplePlatformServer> samplePlatform_;
  std::string serverURL_;
  int timeoutSeconds_;
  std::filesystem::path dataDirectory_;
  bool removesDataDirectory_ = false;
  std::optional<std::vector<PortalDataCenter>> previousDataCenters_;
};

/// Waits for a promise of the library as for a completion.
template <class T>
Result<T> awaitPromise(const DemoSession& session, const std::function<Promise<T>()>& start) {
  return session.await<T>([&](ResultCompletion<T> done) {
    start()
        .map([done](const T& value) { done(Result<T>::success(value)); })
        .catchError([done](const Error& error) { done(Result<T>::failure(error)); })
        .discardResult();
  });
}

/// The suffix under which the demo adds the in-process sample platform as a customer-portal data
/// centre (its platform and accounts host being the platform's host and port).
inline constexpr const char* kSamplePlatformDataCenterSuffix = "sample-platform.test";

/// The demo's own data folder for a given server: "omcore-demo-<uid>" in the system's temporary
/// folder.
std::filesystem::path defaultDemoDataDirectory();

/// Whether the URL names this machine (127.0.0.0/8, "localhost" or [::1]).
bool isLoopbackURL(const std::string& url);

}  // namespace omcore::demo
