#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "omcore/platform/Export.h"

namespace omcore {

class DispatchQueue;

/// Thrown instead of blocking for ever: a `sync` on a serial queue that the calling thread already
/// holds, or a promise's `wait()` on a thread that holds a serial queue the promise still needs.
/// It is a programming error, not a failure: no catch of the library turns it into an `Error` or
/// drops it (see `exported::errorFromCurrentException`).
class OMCORE_API WouldDeadlock : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
class QueueImpl;
bool currentThreadHolds(const DispatchQueue& queue);
}  // namespace detail

/// A queue of blocks, standing in for the phone platform's dispatch queues. Everything asynchronous
/// in the library runs on one of these.
///
/// A `DispatchQueue` is a cheap, copyable handle; copies refer to the same queue and compare equal.
///
/// - `main()` is serial. It runs on a thread of the library's own unless the host installs an
///   executor with `setMainExecutor` that forwards work into its UI loop.
/// - `global(qos)` are the shared concurrent queues; one per quality of service. All of them run
///   on one thread pool (the QoS is kept as a label: the pool has no priorities). The pool has
///   one thread per core, at least 4; when all of them are blocked in `sync` or in a promise's
///   `wait`, it grows by a thread (up to 256, said once in the diagnostics when reached), so
///   blocks that wait cannot starve the work they wait for. A thread it started leaves again when
///   the wait is over and the pool no longer needs it.
/// - `serial(label)` creates a new queue that runs one block at a time, in the order submitted.
/// - `concurrent(label)` creates a new queue whose blocks may run in parallel on the same pool.
///
/// A block that throws does not take a thread or the process down: the exception is reported to the
/// diagnostics (see `Diagnostics`) and the queue carries on. Only `std::bad_alloc` is let through,
/// which ends the process.
///
/// At process exit the queues stop: blocks that have not started are dropped, running blocks get a
/// short while to finish, and a block that never finishes is left behind rather than hanging exit.
class OMCORE_API DispatchQueue {
 public:
  enum class QoS { userInteractive, userInitiated, default_, utility, background };

  /// The serial queue of the host's UI (or of the library's own main thread).
  static DispatchQueue main();
  /// The shared concurrent queue for `qos`; the same queue on every call.
  static DispatchQueue global(QoS qos = QoS::default_);
  /// A new serial queue.
  static DispatchQueue serial(std::string label, QoS qos = QoS::default_);
  /// A new concurrent queue.
  static DispatchQueue concurrent(std::string label, QoS qos = QoS::default_);

  /// Routes the main queue's work through `executor`, which must hand each function it is given to
  /// the host's UI loop and run it there later (not inline). The queue stays serial and FIFO
  /// whatever the executor does: the library hands it at most one function at a time and each one
  /// runs one block. Blocks already queued are not lost: they run through the new executor.
  /// Passing an empty function returns the main queue to the library's own thread.
  static void setMainExecutor(std::function<void(std::function<void()>)> executor);

  /// Submits `block` and returns at once.
  void async(std::function<void()> block) const;

  /// Submits `block` once `delay` has passed. No thread is blocked meanwhile: the delay is a timer.
  /// Blocks submitted for later on a serial queue run in the order their delays expire.
  void asyncAfter(std::chrono::steady_clock::duration delay, std::function<void()> block) const;

  /// Runs `block` on this queue, waits for it, and returns its result (or rethrows its exception).
  /// On a serial queue the block runs after the blocks already queued and excludes every other block
  /// of the queue; on a concurrent queue it runs on the calling thread, as no ordering is owed.
  ///
  /// Calling `sync` on a serial queue that the calling thread already holds (from one of its blocks,
  /// directly or through other `sync` calls) would deadlock: it throws `WouldDeadlock` instead.
  template <class F>
  std::invoke_result_t<F&> sync(F&& block) const {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      syncImpl([&block] { block(); });
    } else if constexpr (std::is_reference_v<R>) {
      std::remove_reference_t<R>* result = nullptr;
      syncImpl([&block, &result] { result = &block(); });
      return static_cast<R>(*result);
    } else {
      std::optional<R> result;
      syncImpl([&block, &result] { result.emplace(block()); });
      return std::move(*result);
    }
  }

  const std::string& label() const;
  bool isSerial() const;
  QoS qos() const;

  /// The queue whose block is running on the calling thread, if any. Inside a block run through the
  /// host's main executor this is `main()`; inside `sync` it is the queue `sync` was called on.
  static std::optional<DispatchQueue> current();
  /// Whether a block of this queue is running on the calling thread.
  bool isCurrent() const;

  friend bool operator==(const DispatchQueue& a, const DispatchQueue& b) { return a.impl_ == b.impl_; }

 private:
  OMCORE_HIDDEN explicit DispatchQueue(std::shared_ptr<detail::QueueImpl> impl);
  void syncImpl(const std::function<void()>& block) const;

  friend class detail::QueueImpl;
  friend bool detail::currentThreadHolds(const DispatchQueue& queue);
  std::shared_ptr<detail::QueueImpl> impl_;
};

namespace detail {
/// Whether the calling thread holds `queue` so that a block submitted to it now could not start
/// before the caller returns: the thread runs one of its blocks, or waits in `sync` for a block
/// that (through further `sync` calls) reached this thread. Always false for concurrent queues.
bool currentThreadHolds(const DispatchQueue& queue);

/// Marks where the calling thread blocks until other queued work has run (`sync`, a promise's
/// `wait`). A pool thread blocked like that does not count towards the pool: when all of them are,
/// the pool grows by a thread, so blocks that wait cannot starve the work they wait for.
class BlockingScope {
 public:
  BlockingScope();
  ~BlockingScope();
  BlockingScope(const BlockingScope&) = delete;
  BlockingScope& operator=(const BlockingScope&) = delete;

 private:
  bool counted_;
};
}  // namespace detail

}  // namespace omcore
