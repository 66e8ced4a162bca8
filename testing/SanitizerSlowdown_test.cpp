#include "testing/SanitizerSlowdown.h"

#include <gtest/gtest.h>

// Each sanitizer's run-time library defines its start-up entry; a program built without that
// sanitizer has none, so these weak references stay null.
extern "C" void __tsan_init() __attribute__((weak));
extern "C" void __asan_init() __attribute__((weak));

namespace omcore::testing {
namespace {

// The constants are what the compiler says of the build; the linked run-time is what the build
// really is. A test that loosens a bound for one sanitizer reads the constant, so the two agree
// under both compilers.
TEST(SanitizerSlowdown, TheBuildsSanitizersAreTheOnesItRunsUnder) {
  EXPECT_EQ(kThreadSanitizer, &__tsan_init != nullptr);
  EXPECT_EQ(kAddressSanitizer, &__asan_init != nullptr);
}

}  // namespace
}  // namespace omcore::testing
