#pragma once

#include <chrono>
#include <ctime>

namespace omcore::testing {

/// A clock of the CPU time the calling thread has used. Bounds that catch a blow-up (work that grows
/// with the square of its input, a pass that never ends) measure the work with it, not with the
/// wall clock: a machine busy with other processes slows the wall clock's reading, not this one.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept {
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return time_point(std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec));
  }
};

}  // namespace omcore::testing
