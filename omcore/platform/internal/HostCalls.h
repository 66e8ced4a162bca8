#pragma once

// Where the library calls host code that may never return, and what that costs the shared pool.

#include <chrono>
#include <cstddef>
#include <functional>

namespace omcore::detail {

/// Marks where the calling thread runs host code that may never return (the host's archive
/// unpacker, say). On a pool thread, the thread is not one of the pool's workers while it is
/// inside: when host calls would leave fewer workers than the pool's base size, or every worker
/// waits (`BlockingScope`), the pool starts another thread (up to its ceiling). So a host call that
/// hangs takes nothing from the work queued behind it.
///
/// Host calls never hold more of the pool than its ceiling less its base size: a scope that would
/// is not admitted (`admitted()` is false), counts nothing, and the caller must not make its host
/// call. When the call returns, the thread leaves the pool after its block if the pool has more
/// workers than it needs, so threads started for hung calls go once those calls return. A thread
/// that waits inside a host call is counted once, as in the host call. Nested scopes count once
/// (and are always admitted). Off the pool it counts nothing and is always admitted.
class HostCallScope {
 public:
  HostCallScope();
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

  /// Whether the host call may be made.
  bool admitted() const { return admitted_; }

 private:
  bool admitted_ = true;
  bool counted_ = false;
};

/// Runs `block` once `delay` has passed on a timer thread of its own, never on the pool nor the
/// timer thread of `asyncAfter`: for a time-out that must end a host call however busy the pool is.
/// The block may call a completion; it holds only later blocks of this timer, so it must not wait
/// for queued work. An exception it throws is reported to the diagnostics. Nothing runs at exit.
void runAfterOffThePool(std::chrono::steady_clock::duration delay, std::function<void()> block);

/// How many threads the shared pool has now, those inside host calls or waits included (a thread
/// that is leaving counts no more).
std::size_t poolThreadCount();

/// The pool's base size: the threads it starts with and the fewest workers it keeps.
std::size_t poolBaseSize();

/// How many pool threads are inside host calls now (admitted outermost scopes not yet ended).
std::size_t hostCallsHeld();

/// Sets the most threads the pool may have (256 by default), for tests; zero restores the default,
/// and a ceiling is at least the base size plus one. The pool says once in the diagnostics when it
/// reaches its ceiling, and once again after each new setting. Lowering it stops no thread: threads
/// past it leave as their host calls and waits end.
void setPoolCeiling(std::size_t ceiling);

/// Holds the pool's ceiling at `ceiling` while it exists and restores the default after: for tests.
class PoolCeilingScope {
 public:
  explicit PoolCeilingScope(std::size_t ceiling) { setPoolCeiling(ceiling); }
  ~PoolCeilingScope() { setPoolCeiling(0); }
  PoolCeilingScope(const PoolCeilingScope&) = delete;
  PoolCeilingScope& operator=(const PoolCeilingScope&) = delete;
};

}  // namespace omcore::detail
