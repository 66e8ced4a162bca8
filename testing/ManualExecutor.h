#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace omcore::testing {

/// An executor that runs nothing by itself: work handed to it waits in a queue until the test runs
/// it, on the test's thread, one function at a time in the order given. It stands in for the
/// executors the library accepts (the host's main-queue executor, a session's delivery executor),
/// so a test decides exactly when each step happens instead of racing other threads:
///
///     ManualExecutor executor;
///     DispatchQueue::setMainExecutor(executor.executor());
///     ...                                   // nothing of the main queue has run yet
///     ASSERT_TRUE(executor.waitForPending(1));
///     executor.runNext();                   // exactly one step
///
/// The executor function may outlive the object (it keeps the queue alive); work handed to it after
/// the object is gone is kept and never run.
class ManualExecutor {
 public:
  using Executor = std::function<void(std::function<void()>)>;

  ManualExecutor() : state_(std::make_shared<State>()) {}

  /// The function to hand to the library. Thread-safe.
  Executor executor() const {
    return [state = state_](std::function<void()> work) {
      std::lock_guard lock(state->mutex);
      state->work.push_back(std::move(work));
      ++state->received;
      state->arrived.notify_all();
    };
  }

  /// How many functions wait to be run.
  std::size_t pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->work.size();
  }

  /// How many functions were handed over in all.
  std::size_t received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
  }

  /// Waits until at least `count` functions wait to be run (work handed over from other threads);
  /// false on timeout.
  bool waitForPending(std::size_t count, std::chrono::steady_clock::duration timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(state_->mutex);
    return state_->arrived.wait_for(lock, timeout, [&] { return state_->work.size() >= count; });
  }

  /// Runs the oldest waiting function on the calling thread; false when none waits.
  bool runNext() {
    std::function<void()> next;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->work.empty()) return false;
      next = std::move(state_->work.front());
      state_->work.pop_front();
    }
    next();
    return true;
  }

  /// Runs waiting functions, and those they hand over in turn, until none waits; how many ran.
  std::size_t runAll() {
    std::size_t ran = 0;
    while (runNext()) ++ran;
    return ran;
  }

  /// Runs work on the calling thread as it arrives, as a host's loop does, until `done()` holds;
  /// false when it still does not after `timeout`.
  bool runUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      {
        std::unique_lock lock(state_->mutex);
        if (!state_->arrived.wait_until(lock, deadline, [&] { return !state_->work.empty(); })) return done();
      }
      runNext();
    }
    return true;
  }

  /// Takes the waiting functions without running them.
  std::deque<std::function<void()>> takeAll() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->work, {});
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::function<void()>> work;
    std::size_t received = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace omcore::testing
