#pragma once
// What a piece of work costs the test process: processor time and the growth of its peak resident
// memory, for loose bounds that catch a blow-up (the page passes, an upload's body).

#include <sys/resource.h>
#include <unistd.h>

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

/// The resident memory of this process now ("VmRSS", from /proc/self/statm).
inline std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t sizePages = 0;
  std::size_t residentPages = 0;
  if (!(statm >> sizePages >> residentPages)) return 0;
  return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// Sets the peak resident memory ("VmHWM") to what the process holds now, where the kernel lets
/// it (Linux 4.0 and later, writing "5" to /proc/self/clear_refs). False where it does not.
inline bool resetPeakResidentBytes() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << "5";
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

/// Measures `work`. The memory it took is how far it raised the process's peak resident memory
/// above where the measure began, never below zero: the kernel's peak ("VmHWM") is the larger of
/// a mark it records now and then and the current size, so a later reading can be lower than an
/// earlier one once memory was handed back (with madvise, as the sanitizers' allocators do), and
/// a subtraction of the two wrapped around. The peak is first reset to the current size where the
/// kernel allows it, so an earlier peak of the process does not hide the work's.
template <class Work>
WorkCost measureWork(Work&& work) {
  resetPeakResidentBytes();
  const std::size_t peakBefore = peakResidentBytes();
  const double start = processorSeconds();
  work();
  WorkCost cost;
  cost.seconds = processorSeconds() - start;
  const std::size_t peakAfter = peakResidentBytes();
  cost.peakGrowthBytes = peakAfter > peakBefore ? peakAfter - peakBefore : 0;
  return cost;
}

}  // namespace omcore::testing
