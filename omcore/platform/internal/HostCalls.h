#pragma once

// Where the library calls host code that may never return, and what that costs the shared pool.

#include <cstddef>

namespace omcore::detail {

/// Marks where the calling thread runs host code that may never return (the host's archive
/// unpacker, say). On a pool thread, the thread is not one of the pool's workers while it is
/// inside: when host calls would leave fewer workers than the pool's size, or every worker waits
/// (`BlockingScope`), the pool starts another thread (up to its limit of 256). So a host call that
/// hangs takes nothing from the work queued behind it, a time-out meant to end it included. A
/// thread that waits inside a host call is counted once, as in the host call. Nested scopes count
/// once. Off the pool it does nothing.
class HostCallScope {
 public:
  HostCallScope();
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

 private:
  bool counted_;
};

/// How many threads the shared pool has started so far, those inside host calls or waits included.
std::size_t poolThreadCount();

}  // namespace omcore::detail
