#pragma once

// A host's download delegate for forms kept offline that writes down what it hears, in order, and
// whether each report came on the main queue.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "omcore/offline/OfflineFormService.h"
#include "omcore/platform/DispatchQueue.h"
#include "omcore/platform/Error.h"
#include "testing/Latch.h"

namespace omcore::testing {

class RecordingOfflineDelegate final : public OfflineFormServiceProtocol {
 public:
  /// The reports as "started 3", "field", "completed", "terminated", "failed", each followed by
  /// " owner/app/form" when `withNames`.
  std::vector<std::string> events(bool withNames = false) const {
    std::lock_guard lock(mutex_);
    if (withNames) return named_;
    return events_;
  }
  /// The errors of the failure reports, in order.
  std::vector<Error> errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  /// Whether every report so far came on the main queue.
  bool allOnMainQueue() const {
    std::lock_guard lock(mutex_);
    return allOnMain_;
  }
  /// Waits for the first completed, failed or terminated report.
  bool waitForEnd(std::chrono::steady_clock::duration timeout) { return ended_.waitFor(timeout); }
  /// Runs once the main queue has run what was queued on it before: reports queued by then have
  /// been heard.
  static void drainMainQueue() { DispatchQueue::main().sync([] {}); }

  void offlineDownloadStarted(const ApplicationProtocol& application, const std::string& formLinkName,
                              std::int64_t lookupFieldCount) override {
    record("started " + std::to_string(lookupFieldCount), application, formLinkName, false);
  }
  void offlineLookupFieldDownloaded(const ApplicationProtocol& application, const std::string& formLinkName) override {
    record("field", application, formLinkName, false);
  }
  void offlineDownloadCompleted(const ApplicationProtocol& application, const std::string& formLinkName) override {
    record("completed", application, formLinkName, true);
  }
  void offlineDownloadTerminated(const ApplicationProtocol& application, const std::string& formLinkName) override {
    record("terminated", application, formLinkName, true);
  }
  void offlineDownloadFailed(const ApplicationProtocol& application, const std::string& formLinkName,
                             const Error& error) override {
    {
      std::lock_guard lock(mutex_);
      errors_.push_back(error);
    }
    record("failed", application, formLinkName, true);
  }

 private:
  void record(const std::string& event, const ApplicationProtocol& application, const std::string& formLinkName,
              bool ends) {
    {
      std::lock_guard lock(mutex_);
      allOnMain_ = allOnMain_ && DispatchQueue::main().isCurrent();
      events_.push_back(event);
      named_.push_back(event + " " + application.workSpaceName() + "/" + application.appLinkName() + "/" +
                       formLinkName);
    }
    if (ends) ended_.countDown();
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> named_;
  std::vector<Error> errors_;
  bool allOnMain_ = true;
  Latch ended_{1};
};

}  // namespace omcore::testing
