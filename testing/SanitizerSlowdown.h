#pragma once

// Loose time bounds in tests catch a blow-up (a pass that grows with the square of its input, a
// wait that never ends), never a speed. Sanitizer builds run the same code several times slower,
// so every such bound is scaled by the build's slowdown. A bound on work the test's own thread does
// measures that thread's CPU time (ThreadCpuClock.h), which other processes on a busy machine do
// not stretch.

namespace omcore::testing {

/// Whether this build runs under the thread sanitizer (or the address sanitizer): g++ says so
/// with a macro, clang with __has_feature.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline constexpr int kSanitizerSlowdown = kThreadSanitizer ? 15 : kAddressSanitizer ? 5 : 1;

/// A bound of `seconds` in a plain build, scaled for this build.
inline constexpr double sanitizerScaled(double seconds) { return seconds * kSanitizerSlowdown; }

}  // namespace omcore::testing
