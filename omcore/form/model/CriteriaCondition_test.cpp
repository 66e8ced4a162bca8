/*
 * Tests the criteria operators, the five comparison cases and the tree nodes built from them, then
 * equality over whole trees and a recursive walk. The operator tests step through the enumerators
 * by index, so they rely on caseCount and on consecutive values. The tree tests take leaves from
 * one helper and build equal ones afresh where value equality, not pointer identity, has to
 * decide. A free function then renders a tree as text, which shows that a visitor gets each node
 * as its concrete type.
 */
#include "omcore/form/model/CriteriaCondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "omcore/platform/TaggedUnion.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using DateCase = DateOperator::Case;
using OpCase = Operator::Case;

// Makes a new node on each call, so two calls with the same arguments give equal nodes at
// different addresses, and the address shortcut in operator== can't hide a failing comparison.
std::shared_ptr<const Condition> criteriaEquals(std::string column, std::string value) {
  return std::make_shared<const Condition>(Condition::text(std::move(column), Operator(OpCase::equals), std::move(value)));
}

// ---------------------------------------------------------------------------------------------
// Operators.

TEST(DateOperator, CountedCasesTakeACountAndPlainCasesNone) {
  // Written out by hand instead of asked from isCounted, which only tests that a case does not
  // come after year_ago. A plain case inserted among the counted ones would then fail below.
  const std::vector<DateCase> counted{DateCase::last_n_days,  DateCase::next_n_days,  DateCase::last_n_week,
                                      DateCase::next_n_week,  DateCase::last_n_month, DateCase::next_n_month,
                                      DateCase::last_n_year,  DateCase::next_n_year,  DateCase::days_ago,
                                      DateCase::week_ago,     DateCase::month_ago,    DateCase::year_ago};
  // Twelve counted and 37 plain cases. A new enumerator changes the total and stops the test here,
  // before the loop, so that its group has to be decided.
  ASSERT_EQ(caseCount<DateCase>, 49u);
  for (std::size_t index = 0; index < caseCount<DateCase>; ++index) {
    const auto kind = static_cast<DateCase>(index);
    SCOPED_TRACE(caseName(kind));
    const bool isCounted = std::find(counted.begin(), counted.end(), kind) != counted.end();
    EXPECT_EQ(DateOperator::isCounted(kind), isCounted);
    if (isCounted) {
      const DateOperator op(kind, 7);
      EXPECT_EQ(op.kind(), kind);
      EXPECT_EQ(op.count(), 7);
      // Each kind goes through both constructors: the one that fits must keep its values and the
      // other must throw, so no object can exist with a missing or a stray count.
      EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)DateOperator(kind); }));
    } else {
      const DateOperator op(kind);
      EXPECT_EQ(op.kind(), kind);
      EXPECT_EQ(op.count(), std::nullopt);
      EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)DateOperator(kind, 7); }));
    }
  }
}

TEST(DateOperator, CaseNamesKeepTheLanguageSpelling) {
  // The expected text is the enumerator's own spelling, so correcting yesturday in the enum would
  // change the name and fail this check.
  EXPECT_STREQ(caseName(DateCase::yesturday), "yesturday");
  EXPECT_STREQ(caseName(DateCase::tommorrow), "tommorrow");
  EXPECT_STREQ(caseName(DateCase::Is), "Is");
  EXPECT_STREQ(caseName(DateCase::current_next_week), "current_next_week");
}

TEST(DateOperator, EqualityComparesCaseAndCount) {
  EXPECT_EQ(DateOperator(DateCase::last_n_days, 7), DateOperator(DateCase::last_n_days, 7));
  EXPECT_NE(DateOperator(DateCase::last_n_days, 7), DateOperator(DateCase::last_n_days, 8));
  EXPECT_NE(DateOperator(DateCase::last_n_days, 7), DateOperator(DateCase::next_n_days, 7));
  EXPECT_EQ(DateOperator(DateCase::today), DateOperator(DateCase::today));
  EXPECT_NE(DateOperator(DateCase::today), DateOperator(DateCase::last7days));
  // Negative counts pass through unchanged; the constructor checks the case, not the range.
  EXPECT_EQ(DateOperator(DateCase::year_ago, -3).count(), -3);
}

TEST(Operator, PlainCasesAndTheDateCase) {
  ASSERT_EQ(caseCount<OpCase>, 16u);
  // Starts at 1 because index 0 is dateOperator, the one case this constructor refuses; that case
  // is checked after the loop.
  for (std::size_t index = 1; index < caseCount<OpCase>; ++index) {
    const auto kind = static_cast<OpCase>(index);
    SCOPED_TRACE(caseName(kind));
    const Operator op(kind);
    EXPECT_EQ(op.kind(), kind);
    EXPECT_EQ(op.dateOperator(), nullptr);
  }
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] { (void)Operator(OpCase::dateOperator); }));

  const Operator dated(DateOperator(DateCase::next_n_month, 2));
  EXPECT_EQ(dated.kind(), OpCase::dateOperator);
  ASSERT_NE(dated.dateOperator(), nullptr);
  EXPECT_EQ(*dated.dateOperator(), DateOperator(DateCase::next_n_month, 2));

  EXPECT_EQ(Operator(OpCase::contains), Operator(OpCase::contains));
  EXPECT_NE(Operator(OpCase::contains), Operator(OpCase::notcontain));
  EXPECT_NE(dated, Operator(DateOperator(DateCase::next_n_month, 3)));
  // Both enums have a case named Is. The left side has kind dateOperator with a payload and the
  // right side has kind Is without one, so they differ.
  EXPECT_NE(Operator(DateOperator(DateCase::Is)), Operator(OpCase::Is));
}

// ---------------------------------------------------------------------------------------------
// Comparisons.

TEST(Condition, EachCaseKeepsItsColumnOperatorAndValue) {
  const Condition text = Condition::text("12", Operator(OpCase::equals), "5");
  EXPECT_EQ(text.kind(), Condition::Case::text);
  EXPECT_EQ(text.columnName(), "12");
  EXPECT_EQ(text.op(), Operator(OpCase::equals));
  ASSERT_NE(text.getIf<Condition::Case::text>(), nullptr);
  EXPECT_EQ(text.getIf<Condition::Case::text>()->value, "5");
  EXPECT_EQ(text.getIf<Condition::Case::int_>(), nullptr);

  const Condition integer = Condition::int_("13", Operator(OpCase::greaterThan), -42);
  EXPECT_EQ(integer.kind(), Condition::Case::int_);
  EXPECT_EQ(integer.columnName(), "13");
  ASSERT_NE(integer.getIf<Condition::Case::int_>(), nullptr);
  EXPECT_EQ(integer.getIf<Condition::Case::int_>()->value, -42);

  const Condition real = Condition::real("14", Operator(OpCase::lesserThan), 5.5F);
  EXPECT_EQ(real.kind(), Condition::Case::real);
  ASSERT_NE(real.getIf<Condition::Case::real>(), nullptr);
  EXPECT_EQ(real.getIf<Condition::Case::real>()->value, 5.5F);

  const Condition date = Condition::date("15", Operator(DateOperator(DateCase::between)), "01-01-2024", "31-01-2024");
  EXPECT_EQ(date.kind(), Condition::Case::date);
  EXPECT_EQ(date.op().dateOperator()->kind(), DateCase::between);
  ASSERT_NE(date.getIf<Condition::Case::date>(), nullptr);
  EXPECT_EQ(date.getIf<Condition::Case::date>()->startDate, "01-01-2024");
  EXPECT_EQ(date.getIf<Condition::Case::date>()->endDate, "31-01-2024");
  // Without the last argument the end date is absent, which is not the same as an empty text; a
  // row of the tree equality test depends on the difference.
  EXPECT_EQ(Condition::date("15", Operator(DateOperator(DateCase::after)), "5").getIf<Condition::Case::date>()->endDate,
            std::nullopt);

  const Condition flag = Condition::bool_("16", Operator(OpCase::Is), true);
  EXPECT_EQ(flag.kind(), Condition::Case::bool_);
  EXPECT_EQ(flag.columnName(), "16");
  EXPECT_TRUE(flag.getIf<Condition::Case::bool_>()->value);

  // The payload case doesn't show in the node kind: visitCondition passes all five as one
  // Condition type, and kind() or getIf tells them apart.
  for (const Condition* condition : {&text, &integer, &real, &date, &flag}) {
    EXPECT_EQ(condition->nodeKind(), LogicalCondition::NodeKind::condition);
  }
}

// ---------------------------------------------------------------------------------------------
// Nodes.

TEST(LogicalCondition, NodesRefuseMissingOperands) {
  // A valid operand on the other side makes sure that the null is what throws; swapping the places
  // checks that left and right are each guarded.
  const auto side = criteriaEquals("12", "5");
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)BinaryCondition(nullptr, side, BinaryOperator::AND); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([&] { (void)BinaryCondition(side, nullptr, BinaryOperator::OR); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] { (void)UnaryCondition(UnaryOperator::NOT, nullptr); }));
  EXPECT_TRUE(testing::throwsErrorOf<UsageError>([] { (void)BracketCondition(nullptr); }));
}

TEST(LogicalCondition, NodesKeepTheirParts) {
  const auto left = criteriaEquals("12", "5");
  const auto right = std::make_shared<const QueryCondition>("[13] is not null");
  const BinaryCondition both(left, right, BinaryOperator::OR);
  EXPECT_EQ(both.nodeKind(), LogicalCondition::NodeKind::binary);
  EXPECT_EQ(both.op(), BinaryOperator::OR);
  // Compares addresses, so the node has to hold the given child itself and not an equal copy.
  EXPECT_EQ(&both.left(), left.get());
  EXPECT_EQ(&both.right(), right.get());

  // Copies share their children: a tree is immutable.
  const BinaryCondition copy = both;
  EXPECT_EQ(copy.sharedLeft(), left);
  EXPECT_EQ(copy.sharedRight(), right);

  const UnaryCondition negated(UnaryOperator::NOT, left);
  EXPECT_EQ(negated.nodeKind(), LogicalCondition::NodeKind::unary);
  EXPECT_EQ(&negated.value(), left.get());

  const BracketCondition group(right);
  EXPECT_EQ(group.nodeKind(), LogicalCondition::NodeKind::bracket);
  EXPECT_EQ(&group.condition(), right.get());

  EXPECT_EQ(right->nodeKind(), LogicalCondition::NodeKind::query);
  EXPECT_EQ(right->query(), "[13] is not null");

  // The comparison is held by value, not through a shared pointer, so the test reads its content
  // instead of comparing addresses.
  const SingleCondition single(Condition::bool_("14", Operator(OpCase::equals), false));
  EXPECT_EQ(single.nodeKind(), LogicalCondition::NodeKind::single);
  EXPECT_EQ(single.condition().columnName(), "14");
}

TEST(LogicalCondition, TreeEquality) {
  const auto a = criteriaEquals("12", "5");
  const auto b = criteriaEquals("13", "6");
  const auto andAB = std::make_shared<const BinaryCondition>(a, b, BinaryOperator::AND);
  // Each row holds two trees and the expected answer. The text "5" and the integer 5 are unequal
  // because the payload variants hold different alternatives; an absent end date and an empty one
  // are unequal because the optional tells them apart. A bracket or single node never equals the
  // node inside it, since node kinds are compared before any content.
  const struct {
    const char* name;
    std::shared_ptr<const LogicalCondition> left;
    std::shared_ptr<const LogicalCondition> right;
    bool equal;
  } cases[] = {
      {"a node and itself", andAB, andAB, true},
      {"equal trees built apart",
       std::make_shared<const BinaryCondition>(criteriaEquals("12", "5"), criteriaEquals("13", "6"),
                                               BinaryOperator::AND),
       andAB, true},
      {"other connective", std::make_shared<const BinaryCondition>(a, b, BinaryOperator::OR), andAB, false},
      {"sides swapped", std::make_shared<const BinaryCondition>(b, a, BinaryOperator::AND), andAB, false},
      {"other value in a leaf",
       std::make_shared<const BinaryCondition>(a, criteriaEquals("13", "7"), BinaryOperator::AND), andAB, false},
      {"group and bare node", std::make_shared<const BracketCondition>(andAB), andAB, false},
      {"groups of equal nodes", std::make_shared<const BracketCondition>(a),
       std::make_shared<const BracketCondition>(criteriaEquals("12", "5")), true},
      {"negations of different nodes", std::make_shared<const UnaryCondition>(UnaryOperator::NOT, a),
       std::make_shared<const UnaryCondition>(UnaryOperator::NOT, b), false},
      {"negations of equal nodes", std::make_shared<const UnaryCondition>(UnaryOperator::NOT, a),
       std::make_shared<const UnaryCondition>(UnaryOperator::NOT, criteriaEquals("12", "5")), true},
      {"queries", std::make_shared<const QueryCondition>("x"), std::make_shared<const QueryCondition>("x"), true},
      {"other query", std::make_shared<const QueryCondition>("x"), std::make_shared<const QueryCondition>("y"), false},
      {"query and comparison of the same text", std::make_shared<const QueryCondition>("[12]= '5'"), a, false},
      {"single node and its comparison", std::make_shared<const SingleCondition>(*a), a, false},
      {"single nodes", std::make_shared<const SingleCondition>(*a), std::make_shared<const SingleCondition>(*a), true},
      {"text and int of the same digits", a,
       std::make_shared<const Condition>(Condition::int_("12", Operator(OpCase::equals), 5)), false},
      {"reals", std::make_shared<const Condition>(Condition::real("12", Operator(OpCase::equals), 5.0F)),
       std::make_shared<const Condition>(Condition::real("12", Operator(OpCase::equals), 5.5F)), false},
      {"dates with and without end",
       std::make_shared<const Condition>(Condition::date("12", Operator(DateOperator(DateCase::Is)), "5")),
       std::make_shared<const Condition>(Condition::date("12", Operator(DateOperator(DateCase::Is)), "5", "")),
       false},
      {"other column", criteriaEquals("14", "5"), a, false},
      {"other operator",
       std::make_shared<const Condition>(Condition::text("12", Operator(OpCase::notEquals), "5")), a, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Dereferenced so that the trees are compared, not the pointers; shared_ptr equality would
    // call two equal trees built apart different.
    EXPECT_EQ(*c.left == *c.right, c.equal);
    EXPECT_EQ(*c.right == *c.left, c.equal);
  }
}

// A walk over a tree written outside the node types, as a rendering layer would write one.
std::string criteriaTestOutline(const LogicalCondition& node) {
  // The generic lambda is instantiated for each concrete node type, and if constexpr keeps just
  // the branch that fits it. The explicit return type gives every call the same type, which the
  // deduced return type of visitCondition needs.
  return visitCondition(node, []<class Node>(const Node& n) -> std::string {
    if constexpr (std::is_same_v<Node, Condition>) {
      // Leaf values are left out: column "12", equals, value "5" gives "12:equals".
      return n.columnName() + ":" + caseName(n.op().kind());
    } else if constexpr (std::is_same_v<Node, BinaryCondition>) {
      return std::string(caseName(n.op())) + "(" + criteriaTestOutline(n.left()) + ", " +
             criteriaTestOutline(n.right()) + ")";
    } else if constexpr (std::is_same_v<Node, UnaryCondition>) {
      return "NOT(" + criteriaTestOutline(n.value()) + ")";
    } else if constexpr (std::is_same_v<Node, BracketCondition>) {
      return "[" + criteriaTestOutline(n.condition()) + "]";
    } else if constexpr (std::is_same_v<Node, QueryCondition>) {
      return "query<" + n.query() + ">";
    } else {
      // SingleCondition is the type left for the else branch. Its Condition goes back in as a base
      // node, takes the first branch and ends the recursion.
      return "single<" + criteriaTestOutline(n.condition()) + ">";
    }
  });
}

TEST(LogicalCondition, VisitReachesEveryNodeAsItsOwnType) {
  const auto c12 = criteriaEquals("12", "5");
  const auto c13 = std::make_shared<const Condition>(Condition::int_("13", Operator(OpCase::lesserThan), 6));
  const auto group = std::make_shared<const BracketCondition>(
      std::make_shared<const BinaryCondition>(c12, c13, BinaryOperator::OR));
  // Together with the group, this tree holds all six node kinds, so each branch of the outline
  // runs at least once.
  const auto tree = std::make_shared<const UnaryCondition>(
      UnaryOperator::NOT,
      std::make_shared<const BinaryCondition>(
          group,
          std::make_shared<const BinaryCondition>(
              std::make_shared<const QueryCondition>("raw"),
              std::make_shared<const SingleCondition>(Condition::bool_("14", Operator(OpCase::isEmpty), false)),
              BinaryOperator::AND),
          BinaryOperator::AND));
  // Read from the outside in: NOT wraps an AND whose left side is the bracketed OR of columns 12
  // and 13, and whose right side is a second AND of the query and the single node. The square
  // brackets come from the bracket node alone.
  EXPECT_EQ(criteriaTestOutline(*tree), "NOT(AND([OR(12:equals, 13:lesserThan)], AND(query<raw>, single<14:isEmpty>)))");
}

TEST(CriteriaDetails, DefaultsToSingleLineAndComparesByType) {
  EXPECT_EQ(CriteriaDetails{}.fieldType, FieldType::singleLine);
  EXPECT_EQ(CriteriaDetails{FieldType::date}, CriteriaDetails{FieldType::date});
  EXPECT_NE(CriteriaDetails{FieldType::date}, CriteriaDetails{FieldType::dateTime});
}

}  // namespace
}  // namespace omcore
