#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace omcore::testing {

/// A countdown latch whose wait gives up after a timeout, so a test that fails cannot hang:
///
///     Latch done(2);
///     queue.async([&] { ...; done.countDown(); });
///     ASSERT_TRUE(done.waitFor(10s));
class Latch {
 public:
  explicit Latch(std::size_t count = 1) : count_(count) {}

  void countDown() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
  }

  /// Counts down, then waits for the others (for blocks that must run at the same time).
  bool arriveAndWaitFor(std::chrono::steady_clock::duration timeout) {
    countDown();
    return waitFor(timeout);
  }

  /// Whether the count reached zero within `timeout`.
  bool waitFor(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    return reached_.wait_for(lock, timeout, [this] { return count_ == 0; });
  }

  bool reached() {
    std::lock_guard lock(mutex_);
    return count_ == 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  std::size_t count_;
};

}  // namespace omcore::testing
