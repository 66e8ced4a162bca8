#include "omcore/platform/TaggedUnion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "omcore/platform/Error.h"

namespace omcore {
namespace {

enum class Colour { red, green, blue };
enum class Wide : long long { first, second };
enum class Unsigned : unsigned char { only };

struct Outer {
  enum class Case { alpha, beta };
};

template <class T>
struct Generic {
  enum class Case { errorMessage, otherMessage };
};

/// A value with cases as the library's error kinds are built: text payloads shared between two
/// cases (told apart by the index), one with two fields, one empty.
struct Sample : TaggedUnion<Sample> {
  enum class Case { note, warning, pair, empty };

  template <Case C>
  struct TextCase {
    std::string text;
    friend bool operator==(const TextCase&, const TextCase&) = default;
  };
  struct PairCase {
    int first = 0;
    int second = 0;
    friend bool operator==(const PairCase&, const PairCase&) = default;
  };
  struct EmptyCase {
    friend bool operator==(const EmptyCase&, const EmptyCase&) = default;
  };

  std::variant<TextCase<Case::note>, TextCase<Case::warning>, PairCase, EmptyCase> value;

  static Sample note(std::string text) { return Sample{{}, TextCase<Case::note>{std::move(text)}}; }
  static Sample warning(std::string text) { return Sample{{}, TextCase<Case::warning>{std::move(text)}}; }
  static Sample pair(int first, int second) { return Sample{{}, PairCase{first, second}}; }
  static Sample empty() { return Sample{{}, EmptyCase{}}; }

  friend bool operator==(const Sample&, const Sample&) = default;
};

TEST(CaseName, NamesEveryCaseAsDeclared) {
  struct Row {
    const char* name;
    std::string_view expected;
  };
  const Row rows[] = {
      {caseName(Colour::red), "red"},
      {caseName(Colour::blue), "blue"},
      {caseName(Outer::Case::beta), "beta"},
      {caseName(Generic<Outer>::Case::errorMessage), "errorMessage"},
      {caseName(Generic<Colour>::Case::otherMessage), "otherMessage"},
      {caseName(Wide::second), "second"},
      {caseName(Unsigned::only), "only"},
      {caseName(Sample::Case::empty), "empty"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.name, row.expected);
}

TEST(CaseName, AValueThatNamesNoCaseIsAQuestionMark) {
  EXPECT_STREQ(caseName(static_cast<Colour>(3)), "?");
  EXPECT_STREQ(caseName(static_cast<Colour>(-1)), "?");
  EXPECT_STREQ(caseName(static_cast<Colour>(1000)), "?");
  EXPECT_STREQ(caseName(static_cast<Unsigned>(200)), "?");
}

TEST(CaseName, IsAConstantExpression) {
  static_assert(std::string_view(caseName(Colour::green)) == "green");
  static_assert(caseCount<Colour> == 3);
  static_assert(caseCount<Outer::Case> == 2);
  static_assert(caseCount<Sample::Case> == 4);
}

// A case list with a hole: only the cases below the first value that names none are counted.
enum class Gapped { first, third = 2 };

// kind()'s check of the payload count reads only the names it needs; it must agree with caseCount
// for every count, too few, exact and too many, and for a case list with a hole.
static_assert(caseCount<Gapped> == 1);
static_assert(!detail::hasExactlyCases<Colour, 0>);
static_assert(!detail::hasExactlyCases<Colour, 2>);
static_assert(detail::hasExactlyCases<Colour, 3>);
static_assert(!detail::hasExactlyCases<Colour, 4>);
static_assert(detail::hasExactlyCases<Unsigned, 1>);
static_assert(detail::hasExactlyCases<Sample::Case, 4>);
static_assert(detail::hasExactlyCases<Gapped, 1>);
static_assert(!detail::hasExactlyCases<Gapped, 3>);
static_assert(!detail::hasExactlyCases<Colour, detail::maxCases>);
static_assert(!detail::hasExactlyCases<Colour, detail::maxCases + 1>);

TEST(TaggedUnion, KindFollowsTheVariantIndex) {
  EXPECT_EQ(Sample::note("a").kind(), Sample::Case::note);
  EXPECT_EQ(Sample::warning("a").kind(), Sample::Case::warning);
  EXPECT_EQ(Sample::pair(1, 2).kind(), Sample::Case::pair);
  EXPECT_EQ(Sample::empty().kind(), Sample::Case::empty);
  EXPECT_STREQ(caseName(Sample::pair(1, 2).kind()), "pair");
}

TEST(TaggedUnion, GetIfGivesThePayloadOfTheCaseHeldOnly) {
  const Sample warning = Sample::warning("disk almost full");
  ASSERT_NE(warning.getIf<Sample::Case::warning>(), nullptr);
  EXPECT_EQ(warning.getIf<Sample::Case::warning>()->text, "disk almost full");
  // The same payload type under another case is another case.
  EXPECT_EQ(warning.getIf<Sample::Case::note>(), nullptr);
  EXPECT_EQ(warning.getIf<Sample::Case::pair>(), nullptr);

  const Sample pair = Sample::pair(3, 4);
  ASSERT_NE(pair.getIf<Sample::Case::pair>(), nullptr);
  EXPECT_EQ(pair.getIf<Sample::Case::pair>()->second, 4);
}

TEST(TaggedUnion, EqualityComparesCaseAndPayload) {
  EXPECT_EQ(Sample::note("a"), Sample::note("a"));
  EXPECT_NE(Sample::note("a"), Sample::note("b"));
  EXPECT_NE(Sample::note("a"), Sample::warning("a"));
  EXPECT_NE(Sample::pair(1, 2), Sample::pair(1, 3));
  EXPECT_EQ(Sample::empty(), Sample::empty());

  const Error carried = Sample::warning("a");
  EXPECT_TRUE(carried == Sample::warning("a"));
  EXPECT_FALSE(carried == Sample::note("a"));
}

}  // namespace
}  // namespace omcore
