/*
 * Pins down when search conditions are complete, what text a searchable column sends for them, and
 * how conditions, columns, filters and whole query items compare and count as empty. Many tests
 * are tables: a local Case struct, an array of rows and one loop, with SCOPED_TRACE naming the row
 * that failed. Two helpers build conditions and columns with predictable value ids, so a test can
 * tell a kept value from a new one. No test shares state with another, so they can run in any
 * order.
 */
#include "omcore/report/model/ReportQueryItems.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "omcore/core/JSONDictionary.h"
#include "omcore/core/ParsingError.h"
#include "omcore/platform/TaggedUnion.h"
#include "omcore/platform/UUID.h"
#include "omcore/report/internal/EqualContents.h"
#include "testing/Await.h"

namespace omcore {
namespace {

// Ids follow the position, so {"a", "b"} gives id0 with "a" and id1 with "b". Later tests use
// these ids to see which value survived an edit.
std::vector<ConditionValue> queryTestValues(const std::vector<std::string>& texts) {
  std::vector<ConditionValue> values;
  for (std::size_t i = 0; i < texts.size(); ++i) values.emplace_back("id" + std::to_string(i), texts[i]);
  return values;
}

// Link name, display name and column type are fixed, so two columns made here differ only in
// operator, texts and kind. The kind defaults to userApplied because a default_ condition yields
// no query text, whatever its values.
SearchableColumn queryTestColumn(SearchOperator op, const std::vector<std::string>& texts,
                                 SearchCondition::ValueType kind = SearchCondition::ValueType::userApplied) {
  return SearchableColumn("amount", "Amount", {}, ColumnType::number, ColumnProperty::none(),
                          SearchCondition(op, queryTestValues(texts), kind), std::nullopt, ColumnAccessType::report);
}

// Completeness depends on the operator's need for input: list operators want at least one
// non-empty value, between wants exactly two, and operators such as today want no value object at
// all.
TEST(SearchCondition, FulfilledPerOperatorRow) {
  using enum SearchOperator;
  struct Case {
    SearchOperator op;
    std::vector<std::string> values;
    bool fulfilled;
  };
  // For between, one value is too few and three are too many. The operator none is unfulfilled
  // with or without values. The integration operators need two characters as a reader sees them,
  // so neither the byte length nor the number of code points is enough to decide.
  const Case cases[] = {
      {equal, {}, false},
      {equal, {""}, false},
      {equal, {"", "x"}, true},
      {equal, {" "}, true},  // no trimming
      {contains, {"a", "b"}, true},
      {less_than, {"5"}, true},
      {like, {""}, false},
      {last_n_days, {"3"}, true},
      {last_n_days, {}, false},
      {between, {"1", "5"}, true},
      {between, {"1"}, false},
      {between, {"1", ""}, false},
      {between, {"1", "5", "9"}, false},
      {today, {}, true},
      {today, {"x"}, false},
      {today, {""}, false},
      {empty, {}, true},
      {true_op, {}, true},
      {this_week, {}, true},
      {none, {}, false},
      {none, {"x"}, false},
      {integration_like, {"a"}, false},
      {integration_like, {"ab"}, true},
      {integration_in, {"", "ab"}, true},
      {integration_in, {"", "a", "abc"}, false},  // the first non-empty value counts
      {integration_starts_with, {}, false},
      {integration_starts_with, {"\xC3\xA9"}, false},          // one character in two bytes
      {integration_starts_with, {"e\xCC\x81"}, false},         // one character in two code points
      {integration_starts_with, {"\xC3\xA9\xC3\xA9"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(caseName(c.op)) + " with " + std::to_string(c.values.size()) + " values");
    const SearchCondition condition(c.op, queryTestValues(c.values), SearchCondition::ValueType::userApplied);
    // Each row is checked under three access types with the same expectation, so for these
    // operators the result must not depend on where the column is used.
    for (auto access : {ColumnAccessType::report, ColumnAccessType::form, ColumnAccessType::approval}) {
      EXPECT_EQ(condition.fulfilled(access), c.fulfilled);
    }
  }
}

// The result is either the text of a JSON array or nullopt. Conditions that take no value, such as
// today, and incomplete ones both end as nullopt, so a caller can't tell the two apart from this
// result.
TEST(SearchableColumn, ValueForQueryRendersAJSONArrayOfStrings) {
  using enum SearchOperator;
  struct Case {
    const char* name;
    SearchOperator op;
    std::vector<std::string> values;
    std::optional<std::string> expected;
  };
  // The two bounds of between travel as one item, "1" and "5" becoming "1;5". A bound that holds
  // ";" itself gives nullopt, because "1;2" and "5" would join to "1;2;5" and could no longer be
  // split into two bounds. Other operators keep ";" as ordinary text.
  const Case cases[] = {
      {"equal, two values", equal, {"x", "y"}, R"(["x","y"])"},
      {"one value", contains, {"x"}, R"(["x"])"},
      {"values as stored", equal, {"x", ""}, R"(["x",""])"},
      {"between", between, {"1", "5"}, R"(["1;5"])"},
      {"between with one value", between, {"1"}, std::nullopt},
      {"between with a bound holding ;", between, {"1;2", "5"}, std::nullopt},
      {"between with an upper bound holding ;", between, {"1", "5;"}, std::nullopt},
      {"today", today, {}, std::nullopt},
      {"empty", empty, {}, std::nullopt},
      {"incomplete", equal, {""}, std::nullopt},
      {"quote and comma stay one item", equal, {"a\",\"b"}, R"(["a\",\"b"])"},
      {"backslash", equal, {"a\\b"}, R"(["a\\b"])"},
      {"control characters", equal, {"a\nb\t\x01"}, R"(["a\nb\t\u0001"])"},
      {"semicolon outside between", equal, {"a;b"}, R"(["a;b"])"},
      {"non-ASCII kept", equal, {"\xC3\xA9t\xC3\xA9"}, "[\"\xC3\xA9t\xC3\xA9\"]"},
      {"integration", integration_in, {"ab"}, R"(["ab"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto column = queryTestColumn(c.op, c.values);
    EXPECT_EQ(column.valueForQuery(ColumnAccessType::report), c.expected);
    EXPECT_EQ(column.valueForQuery(ColumnAccessType::form), c.expected);
    // This second check parses the expected literal rather than the column's output. Since both
    // were just compared, it shows that the escaping in the row is valid JSON and leads back to
    // the original values.
    if (c.expected) {
      // Whatever the values, the text is a JSON array of the values (the between bounds joined).
      const auto parsed = nlohmann::json::parse(*c.expected);
      ASSERT_TRUE(parsed.is_array());
      std::vector<std::string> items = parsed.get<std::vector<std::string>>();
      if (c.op == between) {
        // Both indexes exist here, because the between row with a single value expects nullopt and
        // never enters this branch.
        EXPECT_EQ(items, std::vector<std::string>{c.values[0] + ";" + c.values[1]});
      } else {
        EXPECT_EQ(items, c.values);
      }
    }
  }
}

// Being complete and being sent are separate decisions. The condition equal "x" is fulfilled, yet
// its default_ kind alone keeps it out of the query.
TEST(SearchableColumn, ADefaultConditionIsNeverSent) {
  const auto column = queryTestColumn(SearchOperator::equal, {"x"}, SearchCondition::ValueType::default_);
  EXPECT_TRUE(column.searchCondition.fulfilled(ColumnAccessType::report));
  EXPECT_EQ(column.valueForQuery(ColumnAccessType::report), std::nullopt);
}

// Without a condition the constructor makes one up, with no values and the default_ kind. Its
// operator is the override if there is one, and otherwise follows from the type the column is
// searched as.
TEST(SearchableColumn, WithoutConditionTakesTheSearchTypesDefaultOperator) {
  struct Case {
    const char* name;
    ColumnType type;
    ColumnProperty property;
    std::optional<SearchOperator> override_;
    SearchOperator expected;
  };
  // A sub-form is searched as the type its property names, and like text when it has no property.
  // That is why the same column type gives equal in two rows and contains in a third. An address
  // shown as coordinates starts with the operator empty.
  const Case cases[] = {
      {"text", ColumnType::singleline, ColumnProperty::none(), std::nullopt, SearchOperator::contains},
      {"number", ColumnType::number, ColumnProperty::none(), std::nullopt, SearchOperator::equal},
      {"decision box", ColumnType::decisionbox, ColumnProperty::none(), std::nullopt, SearchOperator::none},
      {"sub-form searched as a number", ColumnType::subForm, ColumnProperty::subform({ColumnType::number}),
       std::nullopt, SearchOperator::equal},
      {"sub-form searched as a date", ColumnType::subForm, ColumnProperty::subform({ColumnType::date}),
       std::nullopt, SearchOperator::equal},
      {"sub-form without property", ColumnType::subForm, ColumnProperty::none(), std::nullopt,
       SearchOperator::contains},
      {"coordinates", ColumnType::address,
       ColumnProperty::address({AddressColumnProperty::Format::dmsCoordinates, true}), std::nullopt,
       SearchOperator::empty},
      {"override", ColumnType::singleline, ColumnProperty::none(), SearchOperator::like, SearchOperator::like},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SearchableColumn column("c", "C", {}, c.type, c.property, std::nullopt, c.override_,
                                  ColumnAccessType::report);
    EXPECT_EQ(column.searchCondition.operator_(), c.expected);
    EXPECT_TRUE(column.searchCondition.values().empty());
    EXPECT_EQ(column.searchCondition.type, SearchCondition::ValueType::default_);
    // Absent is expected here, not an empty list; equality treats those two as different.
    EXPECT_EQ(column.searchedSubColumns, std::nullopt);
    EXPECT_EQ(column.advancedLookupFormComponentID, std::nullopt);
    EXPECT_EQ(column.valueForQuery(ColumnAccessType::report), std::nullopt);
  }
  // Number and date sub-forms both start with equal, so the operator alone can't show which type
  // was picked. Asking for searchType directly settles it.
  const SearchableColumn subform("c", "C", {}, ColumnType::subForm, ColumnProperty::subform({ColumnType::date}),
                                 std::nullopt, std::nullopt, ColumnAccessType::report);
  EXPECT_EQ(subform.searchType(), ColumnType::date);
  // A given condition is taken as it is, operator and kind included.
  const SearchableColumn given("c", "C", {}, ColumnType::number, ColumnProperty::none(),
                               SearchCondition(SearchOperator::between, queryTestValues({"1", "2"}),
                                               SearchCondition::ValueType::userApplied),
                               SearchOperator::like, ColumnAccessType::report);
  // The override like loses against the condition's own between: it only fills in when no
  // condition is given.
  EXPECT_EQ(given.searchCondition.operator_(), SearchOperator::between);
  EXPECT_EQ(given.searchCondition.type, SearchCondition::ValueType::userApplied);
  EXPECT_EQ(given.searchCondition.valueStrings(), (std::vector<std::string>{"1", "2"}));
}

// The placeholder carries the same condition that a single-line column without one would get:
// contains, no values, default_ kind.
TEST(SearchableColumn, EmptyPlaceholder) {
  const auto column = SearchableColumn::empty();
  EXPECT_EQ(column.linkName, "");
  EXPECT_EQ(column.displayName, "");
  EXPECT_EQ(column.type, ColumnType::singleline);
  EXPECT_EQ(column.accessType, ColumnAccessType::report);
  EXPECT_EQ(column.property, ColumnProperty::none());
  EXPECT_EQ(column.searchCondition.operator_(), SearchOperator::contains);
  EXPECT_TRUE(column.searchCondition.values().empty());
  EXPECT_EQ(column.searchCondition.type, SearchCondition::ValueType::default_);
}

// Strict equality matches values by id and text, the loose one by text alone. Both ignore the
// order of the values and the kind of the condition, and both require the same operator.
TEST(SearchCondition, EqualityComparesIdsWhileTheLooseOneComparesTextsOnly) {
  using Kind = SearchCondition::ValueType;
  // The conditions vary one aspect at a time against this one: other ids, same ids in reverse
  // order, another operator, a repeated text, and a single value.
  const SearchCondition xy(SearchOperator::equal, {{"1", "x"}, {"2", "y"}}, Kind::userApplied);
  const SearchCondition yxOtherIds(SearchOperator::equal, {{"3", "y"}, {"4", "x"}}, Kind::default_);
  const SearchCondition yxSameIds(SearchOperator::equal, {{"2", "y"}, {"1", "x"}}, Kind::default_);
  const SearchCondition otherOperator(SearchOperator::not_equal, {{"1", "x"}, {"2", "y"}}, Kind::userApplied);
  const SearchCondition xx(SearchOperator::equal, {{"1", "x"}, {"2", "x"}}, Kind::userApplied);
  const SearchCondition x(SearchOperator::equal, {{"1", "x"}}, Kind::userApplied);

  EXPECT_FALSE(xy == yxOtherIds);
  EXPECT_TRUE(equalIgnoringIDs(xy, yxOtherIds));
  // The ids 1 and 2 keep their texts and only swap places, and the kind differs as well, yet the
  // conditions are equal.
  EXPECT_TRUE(xy == yxSameIds);
  EXPECT_TRUE(equalIgnoringIDs(xy, yxSameIds));
  EXPECT_FALSE(xy == otherOperator);
  EXPECT_FALSE(equalIgnoringIDs(xy, otherOperator));
  // Both hold two values, but "x", "y" is not "x", "x". The next check shows that repeats count
  // too: two "x" don't equal one.
  EXPECT_FALSE(equalIgnoringIDs(xy, xx));
  EXPECT_FALSE(equalIgnoringIDs(xx, x));
  EXPECT_FALSE(xx == x);

  // Built separately from the same texts, conditions differ by their random ids.
  SearchCondition a(SearchOperator::equal, {}, Kind::userApplied);
  SearchCondition b(SearchOperator::equal, {}, Kind::userApplied);
  // addValue gives each value a fresh id. The same call on two conditions therefore makes them
  // unequal under strict comparison and equal under the loose one.
  a.addValue("x");
  b.addValue("x");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(equalIgnoringIDs(a, b));
  EXPECT_TRUE(UUID::fromString(a.values()[0].id).has_value());
  // Reading the id into a UUID and writing it out again must give the same text, which holds only
  // if the id was stored in canonical form.
  EXPECT_EQ(a.values()[0].id, UUID::fromString(a.values()[0].id)->uuidString());  // upper case
}

TEST(SearchableColumn, EqualityAndLooseEquality) {
  const auto base = queryTestColumn(SearchOperator::equal, {"x", "y"});
  // Differs from base in value ids, value order, kind and access type, but not in names, column
  // type or texts. Only the ids make the strict comparison fail.
  auto reordered = SearchableColumn("amount", "Amount", {}, ColumnType::number, ColumnProperty::none(),
                                    SearchCondition(SearchOperator::equal, {{"other1", "y"}, {"other2", "x"}},
                                                    SearchCondition::ValueType::default_),
                                    std::nullopt, ColumnAccessType::form);
  EXPECT_FALSE(base == reordered);
  EXPECT_TRUE(equalIgnoringIDs(base, reordered));

  // Access type, property and value kind take no part.
  auto sameIds = base;
  sameIds.accessType = ColumnAccessType::approval;
  sameIds.property = ColumnProperty::number({ColumnNumberFormat::spaceComma});
  sameIds.searchCondition.type = SearchCondition::ValueType::default_;
  // The lookup form's component id is changed along with the rest and is ignored by equality as
  // well.
  sameIds.advancedLookupFormComponentID = "form";
  EXPECT_TRUE(base == sameIds);

  // The display name is part of both comparisons, even though the link name is unchanged.
  auto renamed = base;
  renamed.displayName = "Total";
  EXPECT_FALSE(base == renamed);
  EXPECT_FALSE(equalIgnoringIDs(base, renamed));

  auto withSubColumns = base;
  // A list that is present but empty is not the same as no list, even for the loose comparison.
  withSubColumns.searchedSubColumns = std::vector<SearchableColumn>{};
  EXPECT_FALSE(base == withSubColumns);
  EXPECT_FALSE(equalIgnoringIDs(base, withSubColumns));
  auto withOtherSubColumns = withSubColumns;
  // With both lists present their contents decide, here none against one entry.
  withOtherSubColumns.searchedSubColumns->push_back(SearchableColumn::empty());
  EXPECT_FALSE(withSubColumns == withOtherSubColumns);
  auto sameSubColumns = withOtherSubColumns;
  EXPECT_TRUE(withOtherSubColumns == sameSubColumns);

  // Ordered by link name alone.
  auto later = base;
  // "amount" sorts before "b", so base comes first.
  later.linkName = "b";
  EXPECT_TRUE(base < later);
  EXPECT_TRUE(later > base);
  // Columns with the same link name rank as equivalent while == says they differ. A container
  // sorted with < would therefore treat base and renamed as one entry.
  EXPECT_TRUE(base <= renamed);
  EXPECT_TRUE(base >= renamed);
  EXPECT_FALSE(base < renamed);
}

TEST(SearchCondition, ValueOperations) {
  SearchCondition condition(SearchOperator::equal, queryTestValues({"a", "", "c"}),
                            SearchCondition::ValueType::userApplied);
  // The text comes first and the index second. Only the text of the value is replaced, and its id
  // stays id1.
  condition.modifyValue("b", 1);
  EXPECT_EQ(condition.valueStrings(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(condition.values()[1].id, "id1");
  // Three values have the indexes 0 to 2, so 3 is the first one outside. Neither call may throw or
  // alter the list.
  condition.modifyValue("z", 3);  // outside: nothing changes
  condition.removeValue(7);
  EXPECT_EQ(condition.valueStrings(), (std::vector<std::string>{"a", "b", "c"}));
  condition.removeValue(0);
  EXPECT_EQ(condition.valueStrings(), (std::vector<std::string>{"b", "c"}));
  // Changing the operator keeps the values and the kind, even though between reads the two
  // remaining values as bounds.
  condition.setOperator(SearchOperator::between);
  EXPECT_EQ(condition.operator_(), SearchOperator::between);
  EXPECT_EQ(condition.values().size(), 2u);
  EXPECT_EQ(condition.type, SearchCondition::ValueType::userApplied);

  SearchCondition blanks(SearchOperator::equal, queryTestValues({"", "a", "", "b", ""}),
                         SearchCondition::ValueType::userApplied);
  // Empty texts go from the start, the middle and the end. The survivors keep their ids: "a" stood
  // at position 1 and is still id1.
  blanks.trim();
  EXPECT_EQ(blanks.valueStrings(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(blanks.values()[0].id, "id1");
}

// The index names the first value to remove, so it equals the number of values kept: 1 leaves "a",
// 2 leaves "a" and "b".
TEST(SearchCondition, RemoveValuesFromIndex) {
  struct Case {
    std::int64_t index;
    std::vector<std::string> expected;
  };
  // From index 3 on nothing is removed, as there are only three values. Zero and negative indexes
  // clear the list, which is why the index type is signed.
  const Case cases[] = {
      {1, {"a"}}, {2, {"a", "b"}}, {3, {"a", "b", "c"}}, {5, {"a", "b", "c"}}, {0, {}}, {-2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SearchCondition condition(SearchOperator::equal, queryTestValues({"a", "b", "c"}),
                              SearchCondition::ValueType::userApplied);
    condition.removeValuesFromIndex(c.index);
    EXPECT_EQ(condition.valueStrings(), c.expected);
  }
}

// Order is ignored but the number of repeats is not.
TEST(EqualContents, ComparesAsMultisets) {
  EXPECT_TRUE(detail::equalContents(std::vector<int>{3, 1, 2}, std::vector<int>{1, 2, 3}));
  // Size and distinct elements agree here, so comparing sizes and membership alone would wrongly
  // accept the pair.
  EXPECT_FALSE(detail::equalContents(std::vector<int>{1, 1, 2}, std::vector<int>{1, 2, 2}));
  EXPECT_FALSE(detail::equalContents(std::vector<int>{1, 2}, std::vector<int>{1, 2, 2}));
  EXPECT_TRUE(detail::equalContents(std::vector<int>{}, std::vector<int>{}));
}

TEST(SortOrderType, RawValues) {
  EXPECT_EQ(sortOrderTypeFromRawValue("true"), SortOrderType::ascending);
  EXPECT_EQ(sortOrderTypeFromRawValue("false"), SortOrderType::descending);
  EXPECT_EQ(sortOrderTypeFromRawValue(""), SortOrderType::none);
  // Matching is exact and case-sensitive, and unknown text gives nullopt rather than a fallback
  // order.
  EXPECT_EQ(sortOrderTypeFromRawValue("TRUE"), std::nullopt);
  EXPECT_EQ(sortOrderTypeFromRawValue(" "), std::nullopt);
  // The round trip fails if a listed order type gains a raw value that the reader doesn't know.
  for (auto type : allSortOrderTypes()) EXPECT_EQ(sortOrderTypeFromRawValue(rawValue(type)), type);
  // The sequence is fixed too, not just the set of order types.
  EXPECT_EQ(allSortOrderTypes(),
            (std::vector<SortOrderType>{SortOrderType::ascending, SortOrderType::descending, SortOrderType::none}));
}

// The second column has a sub-column and a time property that the first lacks, and is still equal.
// The sort order does take part.
TEST(SortableColumn, EqualityIgnoresSubColumnsAndProperty) {
  const SortableColumn a("d", "D", ColumnType::date, {}, ColumnProperty::none(), SortOrderType::ascending);
  SortableColumn b("d", "D", ColumnType::date,
                   {Column("x", "X", ColumnType::singleline, ColumnProperty::none(), {}, {}, ColumnAccessType::report)},
                   ColumnProperty::time({}), SortOrderType::ascending);
  EXPECT_EQ(a, b);
  b.sortType = SortOrderType::descending;
  EXPECT_NE(a, b);
}

// Emptiness is about content, so absent lists and empty lists count alike.
TEST(ReportQueryItems, IsEmpty) {
  const auto filter = Filter{"f", "F", {}, std::nullopt, std::nullopt, std::nullopt};
  ReportQueryItems absent;
  EXPECT_TRUE(absent.isEmpty());
  // The trailing true in this initializer doesn't make the items non-empty.
  ReportQueryItems emptyLists{std::vector<SearchableColumn>{}, std::vector<Filter>{}, std::vector<SortableColumn>{},
                              std::vector<SortableColumn>{}, std::nullopt, true};
  EXPECT_TRUE(emptyLists.isEmpty());
  ReportQueryItems customFilter;
  // A chosen custom filter is enough on its own, without any list.
  customFilter.selectedCustomFilter = CustomFilter("1", "Mine");
  EXPECT_FALSE(customFilter.isEmpty());
  ReportQueryItems filtered;
  filtered.selectedFilters = std::vector<Filter>{filter};
  EXPECT_FALSE(filtered.isEmpty());
  ReportQueryItems sorted;
  // An entry in the list counts even when its sort order is none.
  sorted.sortedColumns = std::vector<SortableColumn>{
      SortableColumn("d", "D", ColumnType::date, {}, ColumnProperty::none(), SortOrderType::none)};
  EXPECT_FALSE(sorted.isEmpty());

  // A copy is the whole state.
  auto copy = filtered;
  // Clearing the list through the copy must leave the source untouched, so the two can't share
  // storage.
  copy.selectedFilters->clear();
  EXPECT_FALSE(filtered.isEmpty());
}

// Both keys are required and accept text or a number; a number becomes its text, 12 turning into
// "12".
TEST(CustomFilter, ReadsIdAndNameAsTextOrNumber) {
  struct Case {
    const char* json;
    std::optional<CustomFilter> expected;
    const char* failingKey;
  };
  // A boolean, a null and a missing key all fail in the same way, with an error that carries the
  // key concerned. Rows that succeed have no failing key.
  const Case cases[] = {
      {R"({"criteriaid":"12","criterianame":"Open"})", CustomFilter("12", "Open"), nullptr},
      {R"({"criteriaid":12,"criterianame":7})", CustomFilter("12", "7"), nullptr},
      {R"({"criterianame":"Open"})", std::nullopt, "criteriaid"},
      {R"({"criteriaid":true,"criterianame":"Open"})", std::nullopt, "criteriaid"},
      {R"({"criteriaid":"1"})", std::nullopt, "criterianame"},
      {R"({"criteriaid":"1","criterianame":null})", std::nullopt, "criterianame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const JSONDictionary object(nlohmann::ordered_json::parse(c.json));
    if (c.expected) {
      EXPECT_EQ(CustomFilter(object), *c.expected);
    } else {
      // The object is built only for the exception it should throw, so its result is cast to void.
      const auto error = testing::thrownError([&] { (void)CustomFilter(object); });
      // ASSERT stops the test here if nothing was thrown, since the next line dereferences the
      // error.
      ASSERT_TRUE(error.has_value());
      EXPECT_TRUE(*error == ParsingError::valueNotFound(c.failingKey)) << error->description();
    }
  }
}

// The copy is reset from the first filter before each further change, so each inequality comes
// from a single field.
TEST(Filter, EqualityComparesEveryField) {
  const Filter a{"status", "Status", {{"1", "Open"}}, true, false, std::nullopt};
  Filter b = a;
  EXPECT_EQ(a, b);
  b.optionsDigest = "d";
  EXPECT_NE(a, b);
  b = a;
  b.filterValues.push_back({"2", "Closed"});
  EXPECT_NE(a, b);
  b = a;
  // An absent flag is not the same as true, which is the value in the first filter.
  b.isSaturated = std::nullopt;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace omcore
