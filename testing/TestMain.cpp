// The main of every test program. GoogleTest's own main exits 0 when every selected case was
// skipped, and ctest could tell such a run from a passing one only by reading its output, where
// the summary of a run whose every case failed reads the same ("[  PASSED  ] 0 tests."). This
// main says it in the exit status instead: any failure is 1 whatever was printed; a run in which
// nothing failed and no case ran (each selected case skipped itself) is OMCORE_TESTS_SKIPPED_STATUS
// (set by cmake/TestSuites.cmake), which ctest takes for a skip; a filter that selects no case at
// all is a failure, since ctest lists the suites from the program itself.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

int exitStatus(int runStatus, const ::testing::UnitTest& run) {
  if (GTEST_FLAG_GET(list_tests)) return runStatus;  // listing runs no case
  if (runStatus != 0 || run.failed_test_count() > 0 || !run.Passed()) return 1;
  if (run.test_to_run_count() == 0) {
    std::fprintf(stderr, "No test case matches the filter \"%s\".\n", GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  if (run.successful_test_count() == 0 && run.skipped_test_count() == run.test_to_run_count()) {
    return OMCORE_TESTS_SKIPPED_STATUS;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  const int status = RUN_ALL_TESTS();
  return exitStatus(status, *::testing::UnitTest::GetInstance());
}
