#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omcore/platform/Diagnostics.h"

namespace omcore::testing {

/// Collects the library's diagnostics while it exists, in place of the default sink, which it
/// restores when it goes away:
///
///     DiagnosticsCapture diagnostics;
///     ... code that reports something ...
///     EXPECT_TRUE(diagnostics.waitFor("database", "table creation failed", 10s));
///
/// Diagnostics from other threads (work of an earlier test still running) arrive too: look for the
/// origin and text a test expects rather than at everything collected.
class DiagnosticsCapture {
 public:
  DiagnosticsCapture() {
    Diagnostics::setSink([this](const Diagnostic& diagnostic) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(diagnostic);
      }
      arrived_.notify_all();
    });
  }
  ~DiagnosticsCapture() { Diagnostics::setSink({}); }
  DiagnosticsCapture(const DiagnosticsCapture&) = delete;
  DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

  /// Everything collected so far, in the order it arrived.
  std::vector<Diagnostic> all() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  /// The messages from `origin` (at `level` when one is given), in the order they arrived.
  std::vector<std::string> messages(std::string_view origin,
                                    std::optional<Diagnostic::Level> level = std::nullopt) const {
    std::vector<std::string> found;
    std::lock_guard lock(mutex_);
    for (const auto& diagnostic : seen_) {
      if (diagnostic.origin == origin && (!level || diagnostic.level == *level)) found.push_back(diagnostic.message);
    }
    return found;
  }

  /// Whether a diagnostic from `origin` whose message contains `text` arrives within `timeout`
  /// (or has already).
  bool waitFor(std::string_view origin, std::string_view text, std::chrono::steady_clock::duration timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
      for (const auto& diagnostic : seen_) {
        if (diagnostic.origin == origin && diagnostic.message.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Diagnostic> seen_;
};

}  // namespace omcore::testing
