/*
 * Checks the criteria parser from the outside: a query text goes in, and either the tree comes
 * back as text through describeCondition and is compared with an expected string, or the thrown
 * CriteriaError is compared. Most cases sit in tables that one loop walks, so a new form is
 * covered by adding a row. Field details decide whether a comparison becomes a text, int, real or
 * date condition; the tests that leave them out get text conditions. The last tests try the limits
 * on nesting, comparisons and length at their edge and just past it.
 */
#include "omcore/rules/CriteriaParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omcore/rules/CriteriaLexer.h"
#include "omcore/rules/CriteriaSQL.h"
#include "testing/CriteriaTesting.h"

namespace omcore {
namespace {

// Columns missing here, such as 12 and 13, parse to text conditions, and so do 41 and 50 in spite
// of their types. The map is built on the first call and returned by reference, so the tests share
// one instance.
const CriteriaFieldDetails& parserTestDetails() {
  static const CriteriaFieldDetails details{
      {"20", {FieldType::number}},     {"21", {FieldType::autoNumber}}, {"30", {FieldType::decimal}},
      {"31", {FieldType::percentage}}, {"32", {FieldType::currency}},   {"40", {FieldType::date}},
      {"41", {FieldType::dateTime}},   {"50", {FieldType::email}},
  };
  return details;
}

struct ParsedCase {
  std::string query;
  std::string tree;
};

// On date column 40 the signs ==, !=, > and < turn into date operators, while >= and <= stay plain
// operators on a date condition, and contains falls back to a text condition.
TEST(CriteriaParser, ReadsEachFormIntoItsTree) {
  // A value keeps its spelling while a count is read as a number: "12 in last 007 days" gives the
  // count 7 beside the text "007". For a numeric field the value itself is read, so 0012 on column
  // 21 becomes 12. Operator names appear as caseName returns them, such as yesturday and
  // tommorrow, and respelling one here makes its row fail.
  const std::vector<ParsedCase> cases{
      {"12 == 5", R"(text(12 equals "5"))"},
      {"12 != 5", R"(text(12 notEquals "5"))"},
      {"12 > 5", R"(text(12 greaterThan "5"))"},
      {"12 < 5", R"(text(12 lesserThan "5"))"},
      {"12 >= 5", R"(text(12 greaterThanAndEquals "5"))"},
      {"12 <= 5", R"(text(12 lesserThanAndEquals "5"))"},
      {"12.contains(34)", R"(text(12 contains "34"))"},
      {"12.startsWith(3.5)", R"(text(12 startwith "3.5"))"},
      {"20.endsWith(3)", R"(text(20 endWith "3"))"},
      {"12 in 3 days ago", R"(text(12 dateOperator(days_ago 3) "3"))"},
      {"12 in 3 days", R"(text(12 dateOperator(days_ago 3) "3"))"},
      {"12 in 2 weeks ago", R"(text(12 dateOperator(week_ago 2) "2"))"},
      {"12 in 4 months ago", R"(text(12 dateOperator(month_ago 4) "4"))"},
      {"12 in 1 years ago", R"(text(12 dateOperator(year_ago 1) "1"))"},
      {"12 in last 7 days", R"(text(12 dateOperator(last_n_days 7) "7"))"},
      {"12 in next 7 days", R"(text(12 dateOperator(next_n_days 7) "7"))"},
      {"12 in last 2 weeks", R"(text(12 dateOperator(last_n_week 2) "2"))"},
      {"12 in next 2 weeks", R"(text(12 dateOperator(next_n_week 2) "2"))"},
      {"12 in last 3 months", R"(text(12 dateOperator(last_n_month 3) "3"))"},
      {"12 in next 3 months", R"(text(12 dateOperator(next_n_month 3) "3"))"},
      {"12 in last 2 years", R"(text(12 dateOperator(last_n_year 2) "2"))"},
      {"12 in next 2 years", R"(text(12 dateOperator(next_n_year 2) "2"))"},
      {"12 in last 007 days", R"(text(12 dateOperator(last_n_days 7) "007"))"},
      {"12 in last week", R"(text(12 dateOperator(last_week) ""))"},
      {"12 in this week", R"(text(12 dateOperator(this_week) ""))"},
      {"12 in next week", R"(text(12 dateOperator(next_week) ""))"},
      {"12 in last month", R"(text(12 dateOperator(last_month) ""))"},
      {"12 in this month", R"(text(12 dateOperator(this_month) ""))"},
      {"12 in next month", R"(text(12 dateOperator(next_month) ""))"},
      {"12 in last year", R"(text(12 dateOperator(last_year) ""))"},
      {"12 in this year", R"(text(12 dateOperator(current_year) ""))"},
      {"12 in next year", R"(text(12 dateOperator(next_year) ""))"},
      {"12 is yesterday", R"(text(12 dateOperator(yesturday) ""))"},
      {"12 is today", R"(text(12 dateOperator(today) ""))"},
      {"12 is tomorrow", R"(text(12 dateOperator(tommorrow) ""))"},
      {"12 is null", R"(text(12 isEmpty ""))"},
      {"12 is not null", R"(text(12 notEmpty ""))"},
      // Typed by the field's kind.
      {"20 == 5", "int(20 equals 5)"},
      {"21 > 0012", "int(21 greaterThan 12)"},
      {"20 == 9223372036854775807", "int(20 equals 9223372036854775807)"},
      {"30 == 5", "real(30 equals 5.0)"},
      {"31 < 0.1", "real(31 lesserThan 0.1)"},
      {"32 >= 12.25", "real(32 greaterThanAndEquals 12.25)"},
      {"40 == 15.06.2024", R"(date(40 dateOperator(Is) "15.06.2024"))"},
      {"40 != 5", R"(date(40 dateOperator(IsNot) "5"))"},
      {"40 > 5", R"(date(40 dateOperator(after) "5"))"},
      {"40 < 5", R"(date(40 dateOperator(before) "5"))"},
      {"40 >= 5", R"(date(40 greaterThanAndEquals "5"))"},
      {"40 <= 5", R"(date(40 lesserThanAndEquals "5"))"},
      {"41 == 5", R"(text(41 equals "5"))"},
      {"50 == 5", R"(text(50 equals "5"))"},
      {"40.contains(5)", R"(text(40 contains "5"))"},
      {"20 in last 7 days", R"(text(20 dateOperator(last_n_days 7) "7"))"},
  };
  for (const ParsedCase& c : cases) {
    // Catching inside the loop turns a refused query into a failure that names it and lets the
    // remaining rows run.
    try {
      EXPECT_EQ(describeCondition(*parseCriteria(c.query, parserTestDetails())), c.tree) << c.query;
    } catch (const Error& error) {
      ADD_FAILURE() << c.query << ": " << error.description();
    }
  }
}

TEST(CriteriaParser, ChainsGroupAsSQLReadsThemAndNegationCoversTheRestOfItsLevel) {
  // Chains of one kind group to the left, so three operands joined by && give AND(AND(1, 2), 3). A
  // "(" in the query leaves a bracket node that describes as a bare pair of parentheses, hence the
  // double "((" after NOT in some rows. In "12 == 5 && !13 == 6 || 14 == 7" the negation takes the
  // || as well, so the top node is AND and not OR.
  const std::vector<ParsedCase> cases{
      {"12 == 5 && 13 == 6 || 14 == 7", R"(OR(AND(text(12 equals "5"), text(13 equals "6")), text(14 equals "7")))"},
      {"12 == 5 || 13 == 6 && 14 == 7", R"(OR(text(12 equals "5"), AND(text(13 equals "6"), text(14 equals "7"))))"},
      {"1 == 1 && 2 == 2 && 3 == 3", R"(AND(AND(text(1 equals "1"), text(2 equals "2")), text(3 equals "3")))"},
      // "!" negates the rest of its level; inside it the chains keep their precedence.
      {"!12 == 5 && 13 == 6", R"(NOT(AND(text(12 equals "5"), text(13 equals "6"))))"},
      {"!12 == 5 || 13 == 6 && 14 == 7",
       R"(NOT(OR(text(12 equals "5"), AND(text(13 equals "6"), text(14 equals "7")))))"},
      {"12 == 5 && !13 == 6 || 14 == 7", R"(AND(text(12 equals "5"), NOT(OR(text(13 equals "6"), text(14 equals "7")))))"},
      {"12 == 5 || !13 == 6 && 14 == 7", R"(OR(text(12 equals "5"), NOT(AND(text(13 equals "6"), text(14 equals "7")))))"},
      {"(!12 == 5 && 13 == 6) || 14 == 7",
       R"(OR((NOT(AND(text(12 equals "5"), text(13 equals "6")))), text(14 equals "7")))"},
      {"!(12 == 5 && 13 == 6)", R"(NOT((AND(text(12 equals "5"), text(13 equals "6")))))"},
      {"!(12 == 5) && 13 == 6", R"(NOT(AND((text(12 equals "5")), text(13 equals "6"))))"},
      {"!!12 == 5", R"(NOT(NOT(text(12 equals "5"))))"},
      {"!12 == 5 && !13 == 6", R"(NOT(AND(text(12 equals "5"), NOT(text(13 equals "6")))))"},
      {"(12 == 5 || 13 == 6) && 14 == 7", R"(AND((OR(text(12 equals "5"), text(13 equals "6"))), text(14 equals "7")))"},
      {"(12 == 5) && (13 == 6)", R"(AND((text(12 equals "5")), (text(13 equals "6"))))"},
      {"((12 == 5) && 13 == 6)", R"((AND((text(12 equals "5")), text(13 equals "6"))))"},
      {"12 in 3 days && 13 == 5", R"(AND(text(12 dateOperator(days_ago 3) "3"), text(13 equals "5")))"},
      // A comparison without a value is dropped when another operand follows at once.
      {"12 == (13 == 5)", R"((text(13 equals "5")))"},
      {"12 13 == 5", R"(text(13 equals "5"))"},
      {"12 == !13 == 5 || 14 == 6", R"(NOT(OR(text(13 equals "5"), text(14 equals "6"))))"},
  };
  for (const ParsedCase& c : cases) {
    try {
      EXPECT_EQ(describeCondition(*parseCriteria(c.query)), c.tree) << c.query;
    } catch (const Error& error) {
      ADD_FAILURE() << c.query << ": " << error.description();
    }
  }
}

TEST(CriteriaParser, BuildsTheNodeTypesItDescribes) {
  const LogicalConditionPointer tree = parseCriteria("(20 == 5 || 13.contains(6)) && !40 > 1", parserTestDetails());
  // Comparing with nodes built by hand does not depend on describeCondition, which here only words
  // the failure. Column 20 gives the integer 5, 13 has no type and keeps the text "6", and > on
  // date column 40 becomes the after operator with its date text "1" left unread.
  const BinaryCondition expected(
      std::make_shared<const BracketCondition>(std::make_shared<const BinaryCondition>(
          std::make_shared<const Condition>(Condition::int_("20", Operator(Operator::Case::equals), 5)),
          std::make_shared<const Condition>(Condition::text("13", Operator(Operator::Case::contains), "6")),
          BinaryOperator::OR)),
      std::make_shared<const UnaryCondition>(UnaryOperator::NOT,
                                             std::make_shared<const Condition>(Condition::date(
                                                 "40", Operator(DateOperator(DateOperator::Case::after)), "1"))),
      BinaryOperator::AND);
  EXPECT_TRUE(*tree == expected) << describeCondition(*tree);
}

// A query the parser must refuse, with the kind of error and the zero-based offset it reports.
// Where the text ends too early, the offset is its length: "12 ==" gives 5.
struct RefusedCase {
  std::string query;
  CriteriaError::Kind kind;
  std::int64_t position;
};

TEST(CriteriaParser, RefusesMalformedTextsWithATypedErrorAndWhereItStopped) {
  using K = CriteriaError::Kind;
  // Where a token does not fit, the offset is its start: the trailing 13 of "(12 == 5) 13" is at
  // 10, and 2.5 in "12 in last 2.5 days" is at 11. The invalidNumber rows for columns 20, 21 and
  // 30 depend on the field types passed in.
  const std::vector<RefusedCase> cases{
      // Texts that have no operand where one is needed (these never ended before).
      {"", K::operandExpected, 0},
      {"   ", K::operandExpected, 3},
      {"12", K::operandExpected, 2},
      {"12 ==", K::operandExpected, 5},
      {"12 == && 13 == 5", K::operandExpected, 6},
      {"12 )", K::operandExpected, 3},
      {"&& 12 == 5", K::operandExpected, 0},
      {"12 == 5 &&", K::operandExpected, 10},
      {"!", K::operandExpected, 1},
      {"()", K::operandExpected, 1},
      {"today", K::operandExpected, 0},
      // A complete criterion followed by more.
      {"12 == 5 )", K::unexpectedToken, 8},
      {"12 == 5 13 == 6", K::unexpectedToken, 8},
      {"(12 == 5) 13", K::unexpectedToken, 10},
      // Missing tokens the grammar requires.
      {"(12 == 5", K::tokenNotFound, 8},
      {"((12 == 5) && 13 == 6", K::tokenNotFound, 21},
      {"12.contains 5)", K::notAValidToken, 14},  // a method name runs up to its "("
      {"12.contains(5", K::tokenNotFound, 13},
      // Words the forms do not accept.
      {"12.", K::notAValidToken, 3},
      {"12.contains()", K::notAValidToken, 12},
      {"12 in", K::notAValidToken, 5},
      {"12 in today", K::notAValidToken, 6},
      {"12 in 3", K::notAValidToken, 7},
      {"12 in 3 week ago", K::notAValidToken, 8},
      {"12 in this 2 weeks", K::notAValidToken, 13},
      {"12 in last 2 week", K::notAValidToken, 13},
      {"12 in last weeks", K::notAValidToken, 11},
      {"12 in next days", K::notAValidToken, 11},
      {"12 is", K::notAValidToken, 5},
      {"12 is not today", K::notAValidToken, 10},
      {"12 is week", K::notAValidToken, 6},
      // Numbers that do not read as what they count or compare with.
      {"12 in last 2.5 days", K::invalidNumber, 11},
      {"12 in 99999999999999999999 days ago", K::invalidNumber, 6},
      {"20 == 5.5", K::invalidNumber, 6},
      {"20 == 1.2.3", K::invalidNumber, 6},
      {"21 == 99999999999999999999", K::invalidNumber, 6},
      {"30 == 1.2.3", K::invalidNumber, 6},
      {"30 == 1000000000000000000000000000000000000000", K::invalidNumber, 6},
      {"20 == \xd9\xa3", K::invalidNumber, 6},
      // Characters the language has no use for.
      {"12 == -5", K::unexpectedCharacter, 6},
  };
  for (const RefusedCase& c : cases) {
    const CriteriaError error = testing::criteriaErrorOf([&] { (void)parseCriteria(c.query, parserTestDetails()); });
    // The whole error is compared, so its third member must be empty too; the renderer's
    // invalidQuery errors carry a reason there.
    EXPECT_EQ(error, (CriteriaError{c.kind, c.position, ""})) << "\"" << c.query << "\": " << errorDescription(error);
    EXPECT_TRUE(error.isParseError());
  }
}

// A text exactly at a limit must parse, and one step more must give tooComplex. Unbounded
// recursion would end the process instead of throwing, so reaching the expectations is part of the
// test.
TEST(CriteriaParser, EndsOnDeepNestingAndLongChains) {
  const int limit = CriteriaError::maximumNesting;
  const auto repeated = [](const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
  };
  // At the limit the text reads; one level more is refused, not recursed into.
  EXPECT_NO_THROW((void)parseCriteria(repeated("(", limit) + "1 == 2" + repeated(")", limit)));
  EXPECT_NO_THROW((void)parseCriteria(repeated("!", limit) + "1 == 2"));
  // The chain repeats its part maximumComparisons times and adds a final comparison, which makes
  // one too many. The run of 32768 "(" is never closed, yet the expected kind is tooComplex and
  // not tokenNotFound, so the depth has to be checked on the way in, before a missing ")" can be
  // noticed.
  for (const std::string& query : {repeated("(", limit + 1) + "1 == 2" + repeated(")", limit + 1),
                                   // As deep as the longest text allows.
                                   repeated("!", limit + 1) + "1 == 2", repeated("(", 32768), repeated("!(", 16384),
                                   repeated("1 == 2 && ", CriteriaError::maximumComparisons) + "1 == 2"}) {
    EXPECT_EQ(testing::criteriaErrorOf([&] { (void)parseCriteria(query); }).kind, CriteriaError::Kind::tooComplex);
  }
  // Dropped comparisons do not recurse: a long run of them ends as well.
  EXPECT_EQ(testing::criteriaErrorOf([&] { (void)parseCriteria(repeated("1 ", 16384)); }).kind,
            CriteriaError::Kind::tooComplex);
  EXPECT_NO_THROW((void)parseCriteria(repeated("1 == 2 || ", CriteriaError::maximumComparisons - 1) + "1 == 2"));
  // "!" and "(" count alike, also where a negation covers a whole chain.
  EXPECT_NO_THROW((void)parseCriteria(repeated("1 == 2 && !(", limit / 2) + "1 == 2" + repeated(")", limit / 2)));
  // limit / 2 pairs of "!" and "(" use up the whole limit, so the "!" before the innermost
  // comparison is one level too many. This needs an even limit: an odd one would leave a level
  // free and the text would parse.
  EXPECT_EQ(testing::criteriaErrorOf([&] {
              (void)parseCriteria(repeated("1 == 2 && !(", limit / 2) + "!1 == 2" + repeated(")", limit / 2));
            }).kind,
            CriteriaError::Kind::tooComplex);
}

TEST(CriteriaParser, RefusesATextLongerThanTheLimitBeforeReadingIt) {
  const std::size_t limit = CriteriaError::maximumLength;
  // "1 == 2" takes six characters and spaces fill the rest, so the text has exactly the permitted
  // length with a single comparison in it. One more space can then fail on length alone.
  const std::string atLimit = "1 == 2" + std::string(limit - 6, ' ');
  EXPECT_NO_THROW((void)parseCriteria(atLimit));
  EXPECT_EQ(testing::criteriaErrorOf([&] { (void)parseCriteria(atLimit + " "); }),
            (CriteriaError{CriteriaError::Kind::tooLong, 0, ""}));
  // The lexer is called directly, so it has to apply the length limit itself and cannot leave it
  // to parseCriteria.
  EXPECT_EQ(testing::criteriaErrorOf([&] { (void)CriteriaLexer::tokens(std::string(limit + 1, '1')); }).kind,
            CriteriaError::Kind::tooLong);
  // Thirty megabytes are refused at once, not read at some seventy bytes per byte.
  const CriteriaError huge = testing::criteriaErrorOf([] { (void)parseCriteria(std::string(30 << 20, '(')); });
  // The 31457280 opening brackets would break the nesting limit as well; tooLong shows that the
  // length is checked first.
  EXPECT_EQ(huge.kind, CriteriaError::Kind::tooLong);
  EXPECT_TRUE(huge.isParseError());
}

}  // namespace
}  // namespace omcore
