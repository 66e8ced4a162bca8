/*
 * Checks the helpers that turn an absent optional into a fallback, a thrown error or a diagnostic
 * text. Counting lambdas record how often a fallback or message is asked for, so the tests pin
 * down laziness as well as results. The diagnostic format is checked on its own and again inside
 * the UsageError that required throws.
 */
#include "omcore/core/OptionalHelpers.h"

#include <gtest/gtest.h>

#include "omcore/core/MintaraError.h"
#include "omcore/platform/Error.h"

namespace omcore {
namespace {

TEST(OptionalHelpers, DefaultValueRunsTheFallbackOnlyWhenAbsent) {
  int calls = 0;
  auto fallback = [&] {
    ++calls;
    return 7;
  };
  EXPECT_EQ(defaultValue(std::optional<int>(3), fallback), 3);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(defaultValue(std::optional<int>(), fallback), 7);
  EXPECT_EQ(calls, 1);
}

TEST(OptionalHelpers, UnwrapOrThrowThrowsTheGivenError) {
  EXPECT_EQ(unwrapOrThrow(std::optional<std::string>("v"), [] { return ResponseError::invalidString; }), "v");
  try {
    (void)unwrapOrThrow(std::optional<std::string>(), [] { return Error(FormError::invalidData()); });
    // Reached only when nothing was thrown; the real check sits in the handler, so without this
    // line a helper that failed to throw would pass.
    ADD_FAILURE() << "did not throw";
  } catch (const Error& e) {
    EXPECT_TRUE(e == FormError::invalidData());
  }
}

TEST(OptionalHelpers, MonitorReturnsTheValueAndAsksForTheMessageOnlyWhenAbsent) {
  int asked = 0;
  auto message = [&] {
    ++asked;
    return std::optional<std::string>("why");
  };
  EXPECT_EQ(monitor(std::optional<int>(5), message), std::optional<int>(5));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(monitor(std::optional<int>(), message), std::nullopt);
  EXPECT_EQ(asked, 1);
}

TEST(OptionalHelpers, DiagnosticText) {
  EXPECT_EQ(optionalDiagnostic("/src/omcore/form/FormParser.cpp", 42, "no fields"),
            "\nFormParser.cpp[line:42]. DLog: no fields");
  EXPECT_EQ(optionalDiagnostic("FormParser.cpp", 7, std::nullopt), "\nFormParser.cpp[line:7]");
  EXPECT_EQ(optionalDiagnostic("", 1, std::nullopt), "\nunknown[line:1]");
  // A path ending in a slash has no file name and is reported as unknown, like an empty path. An
  // empty message still counts as a message, so the "DLog: " part stays, unlike with nullopt.
  EXPECT_EQ(optionalDiagnostic("dir/", 1, ""), "\nunknown[line:1]. DLog: ");
}

TEST(OptionalHelpers, RequiredGivesTheValueOrThrowsAUsageErrorWithTheDiagnostic) {
  EXPECT_EQ(required(std::optional<int>(9)), 9);
  try {
    (void)required(std::optional<int>(), [] { return std::string("layout missing"); }, "/a/b/Layout.cpp", 12);
    ADD_FAILURE() << "did not throw";
  } catch (const Error& e) {
    EXPECT_EQ(e, UsageError{"\nLayout.cpp[line:12]. DLog: layout missing"});
  }
  // By default the caller's own file and line are reported.
  const auto line = std::source_location::current().line() + 2;
  try {
    (void)required(std::optional<int>(), "plain text");
    ADD_FAILURE() << "did not throw";
  } catch (const Error& e) {
    // The expected number is the declaration's line plus 2, so the declaration of line, the try
    // and the call must stay on consecutive lines.
    EXPECT_EQ(e, UsageError{"\nOptionalHelpers_test.cpp[line:" + std::to_string(line) + "]. DLog: plain text"});
  }
}

}  // namespace
}  // namespace omcore
