#include "omcore/platform/Error.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

#include "omcore/platform/URLError.h"

namespace omcore {
namespace {

enum class SampleError { first, second };
std::string errorDescription(SampleError e) { return e == SampleError::first ? "first" : "second"; }

struct NoEquality {
  int value;
};

TEST(Error, KeepsTypeAndCase) {
  Error err = SampleError::second;
  EXPECT_TRUE(err.is<SampleError>());
  EXPECT_FALSE(err.is<URLError>());
  EXPECT_EQ(err.as<SampleError>(), SampleError::second);
  EXPECT_EQ(err.getIf<URLError>(), nullptr);
  EXPECT_THROW((void)err.as<URLError>(), std::bad_cast);
  EXPECT_EQ(err.description(), "second");
}

TEST(Error, EqualityComparesTypeThenValue) {
  Error a = SampleError::first;
  EXPECT_TRUE(a == SampleError::first);
  EXPECT_FALSE(a == SampleError::second);
  EXPECT_FALSE(a == URLError{URLError::timedOut});
  EXPECT_TRUE(Error(URLError{URLError::timedOut, "slow"}) == Error(URLError{URLError::timedOut, "other text"}));
  EXPECT_FALSE(Error(URLError{URLError::timedOut}) == Error(URLError{URLError::cancelled}));
}

TEST(Error, OptionalErrorsCompare) {
  // What promises and results answer for "the error, if any".
  std::optional<Error> none;
  std::optional<Error> timeout = Error(URLError{URLError::timedOut});
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_FALSE(timeout == none);
  EXPECT_TRUE(timeout == std::optional<Error>(URLError{URLError::timedOut}));
  EXPECT_FALSE(timeout == std::optional<Error>(URLError{URLError::cancelled}));
  EXPECT_TRUE(timeout == URLError{URLError::timedOut});
  // An optional is not an error type of its own.
  static_assert(!std::is_convertible_v<std::optional<Error>, Error>);
  static_assert(!std::is_convertible_v<std::optional<SampleError>, Error>);
}

TEST(Error, TypesWithoutEqualityAreEqualOnlyToTheirCopies) {
  Error a = NoEquality{1};
  Error copy = a;
  EXPECT_TRUE(a == copy);
  EXPECT_FALSE(a == Error(NoEquality{1}));
  EXPECT_NE(a.description().find("NoEquality"), std::string::npos);
}

TEST(Error, URLErrorDescriptionNamesDomainAndCode) {
  Error err = URLError{URLError::networkConnectionLost, "connection reset"};
  EXPECT_EQ(err.description(), "URLErrorDomain -1005: connection reset");
}

}  // namespace
}  // namespace omcore
