/*
 * Checks `Result` from both sides: cases built with `success` and `failure` are read back through
 * `resolve()`, `value()`, `error()`, `match()` and `==`. The run-time tests share no state, so
 * they can run in any order. The `static_assert` lines fix the return types at compile time, and
 * the last two tests confirm the same ownership rules on live objects: a named `Result` lends its
 * value, a temporary gives it away.
 */
#include "omcore/core/Result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "omcore/core/MintaraError.h"
#include "omcore/core/ParsingError.h"

namespace omcore {
namespace {

TEST(Result, ResolveYieldsTheSuccessValueEvenWhenEmpty) {
  // The expected side is a present optional around an empty vector, so an implementation that took
  // "empty" for "nothing" would fail here.
  EXPECT_EQ(Result<std::vector<int>>::success({}).resolve(), std::optional<std::vector<int>>(std::vector<int>{}));
  EXPECT_EQ(Result<std::string>::success("").resolve(), std::optional<std::string>(""));
  EXPECT_EQ(Result<int>::success(7).resolve(), 7);
}

TEST(Result, ResolveOnFailureYieldsNothing) {
  auto result = Result<std::string>::failure(ResponseError::invalidJSON);
  EXPECT_EQ(result.resolve(), std::nullopt);
  EXPECT_TRUE(result.isFailure());
  EXPECT_FALSE(result.isSuccess());
  EXPECT_EQ(result.kind(), Result<std::string>::Case::failure);
}

TEST(Result, AnOptionalValueKeepsAnEmptySuccessApartFromAFailure) {
  using MaybeText = std::optional<std::string>;
  auto emptySuccess = Result<MaybeText>::success(std::nullopt);
  auto failure = Result<MaybeText>::failure(ResponseError::invalidJSON);

  std::optional<MaybeText> fromSuccess = emptySuccess.resolve();
  // Must be an ASSERT: the next line dereferences the outer optional, which is undefined when it
  // is empty.
  ASSERT_TRUE(fromSuccess.has_value());
  EXPECT_FALSE(fromSuccess->has_value());
  EXPECT_FALSE(failure.resolve().has_value());
}

TEST(Result, FailureKeepsTheErrorUnchanged) {
  auto result = Result<int>::failure(ParsingError::valueNotFound("code"));
  ASSERT_TRUE(result.error().has_value());
  EXPECT_EQ(*result.error(), ParsingError::valueNotFound("code"));
  // Same kind of error with another key, so equality has to look at the payload: "code" against
  // "message" differs.
  EXPECT_NE(*result.error(), ParsingError::valueNotFound("message"));
  EXPECT_FALSE(Result<int>::success(1).error().has_value());
}

TEST(Result, ValueThrowsTheErrorOfAFailure) {
  EXPECT_EQ(Result<std::string>::success("x").value(), "x");
  // Catching by hand allows the thrown error itself to be compared, not just its type. `FAIL()`
  // ends the test if nothing is thrown.
  try {
    (void)Result<std::string>::failure(CommonError::networkError(NetworkError::timeout)).value();
    FAIL() << "value() of a failure returned";
  } catch (const Error& error) {
    EXPECT_EQ(error, CommonError::networkError(NetworkError::timeout));
  }
}

TEST(Result, AResultOfAnErrorStillKnowsItsCase) {
  // An operation may well answer an Error as its value; that is a success, not a failure.
  auto result = Result<Error>::success(Error(ResponseError::invalidXML));
  EXPECT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value(), ResponseError::invalidXML);
  EXPECT_FALSE(result.error().has_value());
}

TEST(Result, MatchCallsTheHandlerOfTheCaseHeld) {
  auto describe = [](const Result<int>& result) {
    // Both handlers must return the same type, here `std::string`, because `match` deduces a
    // single return type from its two return statements.
    return result.match([](int value) { return "value " + std::to_string(value); },
                        [](const Error& error) { return "error " + error.description(); });
  };
  EXPECT_EQ(describe(Result<int>::success(3)), "value 3");
  EXPECT_EQ(describe(Result<int>::failure(GenericError{"boom"})), "error boom");
}

TEST(Result, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(Result<int>::success(1), Result<int>::success(1));
  EXPECT_NE(Result<int>::success(1), Result<int>::success(2));
  // Differing cases compare unequal before either payload is dereferenced.
  EXPECT_NE(Result<int>::success(1), Result<int>::failure(ResponseError::invalidJSON));
  EXPECT_EQ(Result<int>::failure(ResponseError::invalidJSON), Result<int>::failure(ResponseError::invalidJSON));
  EXPECT_NE(Result<int>::failure(ResponseError::invalidJSON), Result<int>::failure(ResponseError::invalidXML));
}

// What the accessors answer on a temporary must own its value: a reference into a `Result` that
// dies at the end of the statement is what made `for (auto& a : r.resolve()->applications)` read a
// destroyed list.
struct ResultListing {
  std::vector<std::string> names;
};
// `declval` on a const lvalue reference selects the `const&` overload, while the plain type below
// acts as a temporary and selects `&&`. Nothing is constructed.
static_assert(std::is_reference_v<decltype(std::declval<const Result<ResultListing>&>().resolve())>);
static_assert(!std::is_reference_v<decltype(std::declval<Result<ResultListing>>().resolve())>);
static_assert(!std::is_reference_v<decltype(std::declval<Result<ResultListing>>().value())>);
static_assert(!std::is_reference_v<decltype(std::declval<Result<ResultListing>>().error())>);

TEST(Result, ResolveOnANamedResultRefersToItsOwnValue) {
  auto result = Result<ResultListing>::success(ResultListing{{"crm", "field-service", "payroll"}});
  // Compares addresses, since a copy with equal contents would pass a comparison by value.
  EXPECT_EQ(&*result.resolve(), &result.value());
  std::string joined;
  for (const auto& name : result.resolve()->names) joined += name + ";";
  EXPECT_EQ(joined, "crm;field-service;payroll;");
}

TEST(Result, AccessorsOnATemporaryAnswerValuesOfTheirOwn) {
  auto make = [] { return Result<ResultListing>::success(ResultListing{{"a", "b"}}); };
  // The temporary dies at the end of this statement, so the checks below read only what was moved
  // into `resolved`.
  const std::optional<ResultListing> resolved = make().resolve();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->names, (std::vector<std::string>{"a", "b"}));
  const ResultListing moved = make().value();
  EXPECT_EQ(moved.names.size(), 2u);
  const auto error = Result<ResultListing>::failure(ResponseError::invalidJSON).error();
  EXPECT_EQ(error, std::optional<Error>(ResponseError::invalidJSON));
}

}  // namespace
}  // namespace omcore
