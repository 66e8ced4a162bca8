#pragma once

// Loose time bounds in tests catch a blow-up (a pass that grows with the square of its input, a
// wait that never ends), never a speed. Sanitizer builds run the same code several times slower,
// so every such bound is scaled by the build's slowdown. A bound on work the test's own thread does
// measures that thread's CPU time (ThreadCpuClock.h), which other processes on a busy machine do
// not stretch.

namespace omcore::testing {

#if defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 15;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int kSanitizerSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr int kSanitizerSlowdown = 15;
#elif __has_feature(address_sanitizer)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

/// A bound of `seconds` in a plain build, scaled for this build.
inline constexpr double sanitizerScaled(double seconds) { return seconds * kSanitizerSlowdown; }

}  // namespace omcore::testing
