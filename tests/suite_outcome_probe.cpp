// A test program whose one suite passes, fails or skips as tests/check_suite_outcomes.cmake asks
// through OMCORE_SUITE_OUTCOME_ON_PURPOSE, which nothing else sets. It has the main every test
// program has, and ctest lists it the way it lists theirs, so the check shows what ctest makes of
// each outcome of a real program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string askedOutcome() {
  const char* asked = std::getenv("OMCORE_SUITE_OUTCOME_ON_PURPOSE");
  return asked == nullptr ? std::string() : std::string(asked);
}

// "fail": every case fails; "skip": every case skips; "skip-and-fail": one of each; "crash": the
// process aborts in the first case; anything else passes.
TEST(SuiteOutcomeOnPurpose, FirstCase) {
  const std::string outcome = askedOutcome();
  if (outcome == "crash") std::abort();
  if (outcome == "skip" || outcome == "skip-and-fail") GTEST_SKIP() << "skipped on purpose";
  EXPECT_NE(outcome, "fail") << "failed on purpose";
}

TEST(SuiteOutcomeOnPurpose, SecondCase) {
  const std::string outcome = askedOutcome();
  if (outcome == "skip") GTEST_SKIP() << "skipped on purpose";
  EXPECT_NE(outcome, "fail") << "failed on purpose";
  EXPECT_NE(outcome, "skip-and-fail") << "failed on purpose";
}

}  // namespace
