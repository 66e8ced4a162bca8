#pragma once
// What a piece of work costs the test process: processor time and the growth of its peak resident
// memory, for loose bounds that catch a blow-up (the page passes, an upload's body).

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace omcore::testing {

/// What a piece of work cost: the processor time the process spent on it (every thread's, user
/// and system) and how far it raised the process's peak resident memory. Bounded loosely, this
/// catches a pass whose cost grows with the square of the page (no performance figure: those come
/// from bench/). Processor time, not the wall clock: on a machine loaded by other builds and test
/// runs the same work takes several times as long by the clock, and a bound on that fails
/// without any fault.
struct WorkCost {
  double seconds = 0;
  std::size_t peakGrowthBytes = 0;
};

/// The peak resident memory of this process's address space ("VmHWM"). Not `ru_maxrss`, which a
/// program started by another keeps from its parent across the exec (a child test measured its
/// parent's peak).
inline std::size_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;  // kB
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

inline double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

template <class Work>
WorkCost measureWork(Work&& work) {
  const std::size_t peakBefore = peakResidentBytes();
  const double start = processorSeconds();
  work();
  WorkCost cost;
  cost.seconds = processorSeconds() - start;
  cost.peakGrowthBytes = peakResidentBytes() - peakBefore;
  return cost;
}

}  // namespace omcore::testing
