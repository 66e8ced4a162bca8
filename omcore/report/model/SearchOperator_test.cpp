/*
 * Pins the integers behind the two search operator enums and the number of input values an
 * operator asks for under each column access type. The tests walk literal tables, converting enum
 * to integer with `rawValue` and integer to enum with the `...FromRawValue` functions, whose
 * result is an empty optional for an integer that names nothing. Because the expected numbers come
 * from position in a list or from a literal, an enumerator that is inserted, dropped or moved
 * shows up as a mismatch. The tests share no state and can run in any order.
 */
#include "omcore/report/model/SearchOperator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "omcore/platform/TaggedUnion.h"

namespace omcore {
namespace {

// The position in the list is the expectation: the entry at index i must have the integer 18 + i.
// So `equal` at index 0 is 18, `between` at index 40 is 58 and `next_n_year` at index 53 is 71. A
// new operator belongs at its place in the sequence, not wherever the list has room.
TEST(SearchOperator, WireIntegersRunWithoutGapFromEqualToNextNYear) {
  // Every ranged operator in declaration order, 18 upward.
  const std::vector<SearchOperator> ranged{
      SearchOperator::equal,         SearchOperator::not_equal,          SearchOperator::less_than,
      SearchOperator::greater_than,  SearchOperator::less_equal,         SearchOperator::greater_equal,
      SearchOperator::starts_with,   SearchOperator::ends_with,          SearchOperator::contains,
      SearchOperator::not_contains,  SearchOperator::like,               SearchOperator::empty,
      SearchOperator::not_empty,     SearchOperator::yesterday,          SearchOperator::today,
      SearchOperator::tomorrow,      SearchOperator::last_7_days,        SearchOperator::last_30_days,
      SearchOperator::last_60_days,  SearchOperator::last_90_days,       SearchOperator::last_120_days,
      SearchOperator::next_7_days,   SearchOperator::next_30_days,       SearchOperator::next_60_days,
      SearchOperator::next_90_days,  SearchOperator::next_120_days,      SearchOperator::last_month,
      SearchOperator::this_month,    SearchOperator::next_month,         SearchOperator::current_prev_month,
      SearchOperator::current_next_month, SearchOperator::true_op,       SearchOperator::false_op,
      SearchOperator::last_year,     SearchOperator::current_year,       SearchOperator::next_year,
      SearchOperator::last_2_year,   SearchOperator::next_2_year,        SearchOperator::current_prev_year,
      SearchOperator::current_next_year, SearchOperator::between,        SearchOperator::this_week,
      SearchOperator::last_week,     SearchOperator::next_week,          SearchOperator::current_prev_week,
      SearchOperator::current_next_week, SearchOperator::last_n_days,    SearchOperator::next_n_days,
      SearchOperator::last_n_week,   SearchOperator::next_n_week,        SearchOperator::last_n_month,
      SearchOperator::next_n_month,  SearchOperator::last_n_year,        SearchOperator::next_n_year};
  // Stops the test when an entry is missing or extra, since the loop below would then report a
  // shift for the entries after it instead of the real cause.
  ASSERT_EQ(ranged.size(), 54u);
  for (std::size_t i = 0; i < ranged.size(); ++i) {
    SCOPED_TRACE(caseName(ranged[i]));
    EXPECT_EQ(rawValue(ranged[i]), 18 + static_cast<int>(i));
    EXPECT_EQ(searchOperatorFromRawValue(18 + static_cast<std::int64_t>(i)), ranged[i]);
  }
}

TEST(SearchOperator, RawValuesOutsideTheVocabularyGiveNoOperator) {
  struct Case {
    std::int64_t raw;
    std::optional<SearchOperator> expected;
  };
  // The rows sit on both sides of each edge: -3 names an operator and -4 does not, 1 and 17 bound
  // the unused gap between `none` and `equal`, and 71 is the last name before 72. The final row
  // lies beyond the range of a 32-bit integer.
  const Case cases[] = {
      {0, SearchOperator::none},
      {-1, SearchOperator::integration_like},
      {-2, SearchOperator::integration_in},
      {-3, SearchOperator::integration_starts_with},
      {-4, std::nullopt},
      {1, std::nullopt},
      {17, std::nullopt},
      {58, SearchOperator::between},
      {71, SearchOperator::next_n_year},
      {72, std::nullopt},
      {1'000'000'000'000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(searchOperatorFromRawValue(c.raw), c.expected);
    // The way back can be checked only when an operator came out; the empty rows have nothing to
    // convert.
    if (c.expected) {
      EXPECT_EQ(rawValue(*c.expected), c.raw);
    }
  }
  // Exactly 58 integers name an operator.
  std::set<SearchOperator> named;
  // The set drops duplicates, so two integers leading to one operator would lower the count. The
  // expected 58 is the 54 ranged operators plus 0, -1, -2 and -3.
  for (std::int64_t raw = -100; raw <= 100; ++raw) {
    if (auto op = searchOperatorFromRawValue(raw)) named.insert(*op);
  }
  EXPECT_EQ(named.size(), 58u);
}

TEST(SearchOperator, ValueNeededPerAccessType) {
  struct Case {
    SearchOperator op;
    InputValueNeeded report;
    InputValueNeeded form;
    InputValueNeeded approval;
  };
  using N = InputValueNeeded;
  // Only the first four rows differ between access types: `equal`, `not_equal`, `contains` and
  // `not_contains` take several values in a report or an approval but one in a form. The remaining
  // rows expect the same answer in all three columns.
  const Case cases[] = {
      {SearchOperator::equal, N::multiple, N::single, N::multiple},
      {SearchOperator::not_equal, N::multiple, N::single, N::multiple},
      {SearchOperator::contains, N::multiple, N::single, N::multiple},
      {SearchOperator::not_contains, N::multiple, N::single, N::multiple},
      {SearchOperator::less_than, N::single, N::single, N::single},
      {SearchOperator::ends_with, N::single, N::single, N::single},
      {SearchOperator::like, N::single, N::single, N::single},
      {SearchOperator::empty, N::none, N::none, N::none},
      {SearchOperator::today, N::none, N::none, N::none},
      {SearchOperator::true_op, N::none, N::none, N::none},
      {SearchOperator::current_next_year, N::none, N::none, N::none},
      {SearchOperator::between, N::two, N::two, N::two},
      {SearchOperator::this_week, N::none, N::none, N::none},
      {SearchOperator::current_next_week, N::none, N::none, N::none},
      {SearchOperator::last_n_days, N::single, N::single, N::single},
      {SearchOperator::next_n_year, N::single, N::single, N::single},
      {SearchOperator::none, N::none, N::none, N::none},
      {SearchOperator::integration_like, N::single, N::single, N::single},
      {SearchOperator::integration_in, N::single, N::single, N::single},
      {SearchOperator::integration_starts_with, N::single, N::single, N::single},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.op));
    EXPECT_EQ(valueNeeded(c.op, ColumnAccessType::report), c.report);
    EXPECT_EQ(valueNeeded(c.op, ColumnAccessType::form), c.form);
    EXPECT_EQ(valueNeeded(c.op, ColumnAccessType::approval), c.approval);
  }
}

TEST(FormSearchOperator, RawValueIsThePositionWithGreaterThanBeforeLessThan) {
  const FormSearchOperator all[] = {
      FormSearchOperator::equal,        FormSearchOperator::not_equal, FormSearchOperator::greater_than,
      FormSearchOperator::less_than,    FormSearchOperator::greater_equal, FormSearchOperator::less_equal,
      FormSearchOperator::empty,        FormSearchOperator::not_empty, FormSearchOperator::contains,
      FormSearchOperator::not_contains, FormSearchOperator::starts_with, FormSearchOperator::ends_with};
  // The index serves as the expected integer in both directions, so the order of `all` is what is
  // being tested.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(rawValue(all[i]), i);
    EXPECT_EQ(formSearchOperatorFromRawValue(i), all[i]);
  }
  // Guards against mixing up the two enums: 2 is `greater_than` in the form numbering, while the
  // operator of the same name in the other enum is 21. An integer therefore has to be read with
  // the function of the enum it was written from.
  EXPECT_EQ(formSearchOperatorFromRawValue(2), FormSearchOperator::greater_than);
  EXPECT_EQ(rawValue(SearchOperator::greater_than), 21);
  // The form vocabulary runs from 0 to 11, and these are the first integers outside it at either
  // end.
  EXPECT_EQ(formSearchOperatorFromRawValue(-1), std::nullopt);
  EXPECT_EQ(formSearchOperatorFromRawValue(12), std::nullopt);
}

}  // namespace
}  // namespace omcore
