/*
 * Tests rendering at two levels: the exact SQL text and bound values for trees built by hand, and
 * the rows that parsed criteria select from a real SQLite table. The first pins the wording of a
 * fragment, so even an equivalent rewording fails it; the second pins the meaning, including NULL
 * handling and date arithmetic. Both use a fixed moment on 15 March 2026 in Berlin, so relative
 * dates have constant results. The fixture's selected method runs the whole path from criteria
 * text through parser and renderer to row ids.
 */
#include "omcore/rules/CriteriaSQL.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "omcore/rules/CriteriaParser.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/SQLiteError.h"
#include "testing/CriteriaTesting.h"
#include "testing/TempDir.h"
#include "testing/ThrownError.h"

namespace omcore {
namespace {

using namespace std::string_literals;
using OC = Operator::Case;

LogicalConditionPointer sqlTestNode(Condition condition) { return std::make_shared<const Condition>(std::move(condition)); }

// Passing a moment replaces the default CriteriaMoment::current(), under which the relative date
// rows would change from day to day.
CriteriaSQL renderedAtSundayNoon(const LogicalCondition& tree, const JSON& fieldDict = JSON::object()) {
  return sqlQuery(tree, fieldDict, testing::criteriaMomentAt(2026, 3, 15, 11, 0, "Europe/Berlin"));
}

struct RenderCase {
  std::string name;
  LogicalConditionPointer tree;
  CriteriaSQL sql;
};

TEST(CriteriaSQL, EachConditionRendersItsComparisonWithBoundValues) {
  // "5" and "0.5" have text entries and are replaced; "6" maps to the number 7, which is no text,
  // so the value "6" is bound unchanged.
  const JSON fieldDict = {{"om_date_format", "dd.MM.yyyy"}, {"5", "Open"}, {"6", 7}, {"0.5", "half"}};
  const std::vector<RenderCase> cases{
      {"text", sqlTestNode(Condition::text("12", Operator(OC::equals), "4")), {R"("12" = ?)", {"4"s}}},
      {"substituted", sqlTestNode(Condition::text("12", Operator(OC::equals), "5")), {R"("12" = ?)", {"Open"s}}},
      {"not a text entry", sqlTestNode(Condition::text("12", Operator(OC::equals), "6")), {R"("12" = ?)", {"6"s}}},
      {"column after the last dot", sqlTestNode(Condition::text("12.34", Operator(OC::notEquals), "4")), {R"("34" <> ?)", {"4"s}}},
      {"empty pieces dropped", sqlTestNode(Condition::text("12..34.", Operator(OC::greaterThan), "4")), {R"("34" > ?)", {"4"s}}},
      {"int", sqlTestNode(Condition::int_("12", Operator(OC::lesserThan), 0)), {R"("12" < ?)", {std::int64_t{0}}}},
      {"int substituted by its text", sqlTestNode(Condition::int_("12", Operator(OC::equals), 5)), {R"("12" = ?)", {"Open"s}}},
      {"real", sqlTestNode(Condition::real("12", Operator(OC::greaterThanAndEquals), 5)), {R"("12" >= ?)", {5.0}}},
      {"real as its shortest decimal", sqlTestNode(Condition::real("12", Operator(OC::lesserThanAndEquals), 0.1f)), {R"("12" <= ?)", {0.1}}},
      {"real substituted", sqlTestNode(Condition::real("12", Operator(OC::equals), 0.5f)), {R"("12" = ?)", {"half"s}}},
      {"bool", sqlTestNode(Condition::bool_("12", Operator(OC::equals), true)), {R"("12" = ?)", {"true"s}}},
      {"is", sqlTestNode(Condition::text("12", Operator(OC::Is), "4")), {R"("12" IS ?)", {"4"s}}},
      {"is not", sqlTestNode(Condition::text("12", Operator(OC::isNot), "4")), {R"("12" IS NOT ?)", {"4"s}}},
      {"like keeps its pattern", sqlTestNode(Condition::text("12", Operator(OC::like), "a%b_")), {R"("12" LIKE ?)", {"a%b_"s}}},
      {"contains", sqlTestNode(Condition::text("12", Operator(OC::contains), "ab")), {R"("12" LIKE ? ESCAPE '\')", {"%ab%"s}}},
      {"startwith", sqlTestNode(Condition::text("12", Operator(OC::startwith), "ab")), {R"("12" LIKE ? ESCAPE '\')", {"ab%"s}}},
      {"endWith", sqlTestNode(Condition::text("12", Operator(OC::endWith), "ab")), {R"("12" LIKE ? ESCAPE '\')", {"%ab"s}}},
      {"notcontain", sqlTestNode(Condition::text("12", Operator(OC::notcontain), "ab")), {R"("12" NOT LIKE ? ESCAPE '\')", {"%ab%"s}}},
      {"wildcards of the value are escaped", sqlTestNode(Condition::text("12", Operator(OC::contains), "50%_\\")),
       {R"("12" LIKE ? ESCAPE '\')", {"%50\\%\\_\\\\%"s}}},
      {"isEmpty", sqlTestNode(Condition::text("12", Operator(OC::isEmpty), "4")), {R"(("12" IS NULL OR "12" = ''))", {}}},
      {"notEmpty", sqlTestNode(Condition::text("12", Operator(OC::notEmpty), "4")), {R"(("12" IS NOT NULL AND "12" <> ''))", {}}},
      {"date with the field's pattern", sqlTestNode(Condition::date("12", Operator(DateOperator(DateOperator::Case::Is)), "15.06.2024")),
       {R"(date("12") IS ?)", {"2024-06-15"s}}},
      {"date compared with >=", sqlTestNode(Condition::date("12", Operator(OC::greaterThanAndEquals), "15.06.2024")),
       {R"(date("12") >= ?)", {"2024-06-15"s}}},
      {"date between", sqlTestNode(Condition::date("12", Operator(DateOperator(DateOperator::Case::between)), "01.06.2024", "30.06.2024")),
       {R"(date("12") BETWEEN ? AND ?)", {"2024-06-01"s, "2024-06-30"s}}},
      // A text condition with a date operator has no pattern of its own: its dates are ISO days.
      {"text with a date operator", sqlTestNode(Condition::text("12", Operator(DateOperator(DateOperator::Case::after)), "2024-06-15")),
       {R"(date("12") > ?)", {"2024-06-15"s}}},
      {"relative date", sqlTestNode(Condition::text("12", Operator(DateOperator(DateOperator::Case::today)), "")),
       {R"(date("12") = ?)", {"2026-03-15"s}}},
      {"single", std::make_shared<const SingleCondition>(Condition::text("12", Operator(OC::equals), "4")), {R"("12" = ?)", {"4"s}}},
      {"query", std::make_shared<const QueryCondition>(R"("12" IN ('a;b', 'c?') AND ("13" = 1))"),
       {R"("12" IN ('a;b', 'c?') AND ("13" = 1))", {}}},
  };
  for (const RenderCase& c : cases) {
    try {
      const CriteriaSQL rendered = renderedAtSundayNoon(*c.tree, fieldDict);
      EXPECT_EQ(rendered.sql, c.sql.sql) << c.name;
      EXPECT_EQ(rendered.values, c.sql.values) << c.name;
    } catch (const Error& error) {
      ADD_FAILURE() << c.name << ": " << error.description();
    }
  }
}

TEST(CriteriaSQL, ConnectivesKeepTheTreesGroupingInSQL) {
  // The column name doubles as the value, so the order of the bound values shows the order in
  // which the leaves were rendered.
  const auto eq = [](const char* column) { return sqlTestNode(Condition::text(column, Operator(OC::equals), column)); };
  const auto binary = [](LogicalConditionPointer a, LogicalConditionPointer b, BinaryOperator op) {
    return std::make_shared<const BinaryCondition>(std::move(a), std::move(b), op);
  };
  // Brackets around an operand appear only where precedence would regroup it: (1 AND 2) OR 3
  // renders without a pair, 1 AND (2 OR 3) keeps one. The NOT and bracket nodes write their own in
  // either case.
  const std::vector<RenderCase> cases{
      {"and", binary(eq("1"), eq("2"), BinaryOperator::AND), {R"("1" = ? AND "2" = ?)", {"1"s, "2"s}}},
      {"or under and", binary(eq("1"), binary(eq("2"), eq("3"), BinaryOperator::OR), BinaryOperator::AND),
       {R"("1" = ? AND ("2" = ? OR "3" = ?))", {"1"s, "2"s, "3"s}}},
      {"and under or", binary(binary(eq("1"), eq("2"), BinaryOperator::AND), eq("3"), BinaryOperator::OR),
       {R"("1" = ? AND "2" = ? OR "3" = ?)", {"1"s, "2"s, "3"s}}},
      {"or on the left of and", binary(binary(eq("1"), eq("2"), BinaryOperator::OR), eq("3"), BinaryOperator::AND),
       {R"(("1" = ? OR "2" = ?) AND "3" = ?)", {"1"s, "2"s, "3"s}}},
      {"not", std::make_shared<const UnaryCondition>(UnaryOperator::NOT, binary(eq("1"), eq("2"), BinaryOperator::OR)),
       {R"(NOT ("1" = ? OR "2" = ?))", {"1"s, "2"s}}},
      {"bracket", std::make_shared<const BracketCondition>(eq("1")), {R"(("1" = ?))", {"1"s}}},
  };
  for (const RenderCase& c : cases) {
    const CriteriaSQL rendered = renderedAtSundayNoon(*c.tree);
    EXPECT_EQ(rendered, c.sql) << c.name << ": " << rendered.sql;
  }
}

TEST(CriteriaSQL, HostileValuesAreBoundAndHostileNamesRefused) {
  // This text reaches the condition through the substitution for "4", so it checks that a replaced
  // value is bound as well. It has no %, _ or backslash, so only the two outer % are added to it.
  const std::string hostile = "x' OR '1'='1'; DROP TABLE t; --";
  const JSON fieldDict = {{"4", hostile}, {"om_date_format", "dd.MM.yyyy"}};
  const CriteriaSQL rendered =
      renderedAtSundayNoon(*sqlTestNode(Condition::text("12", Operator(OC::contains), "4")), fieldDict);
  EXPECT_EQ(rendered.sql, R"("12" LIKE ? ESCAPE '\')");
  EXPECT_EQ(rendered.values, std::vector<SQLValue>{"%" + hostile + "%"});

  // "" and "..." consist of no more than dots, so criteriaColumnOf returns them whole and the
  // identifier check refuses them. sqlite_master is refused although its characters are plain
  // letters and an underscore.
  for (const std::string& column : {"12\" OR 1=1 --"s, "a]b"s, "sqlite_master"s, ""s, "..."s, "caf\xc3\xa9"s}) {
    EXPECT_TRUE(testing::throwsErrorOf<SQLiteError>(
        [&] { (void)renderedAtSundayNoon(*sqlTestNode(Condition::text(column, Operator(OC::equals), "4"))); }))
        << column;
  }
  // Each text breaks one rule of requireCriteriaQueryText, so dropping a rule makes its own row
  // fail. "1 = 1) OR (1 = 1" has as many closing as opening brackets and is caught by their order.
  for (const std::string& query : {"1 = 1; DROP TABLE t"s, R"("12" = ?)"s, "\"12\" = :x"s, "1 = 1 -- rest"s, "1 = 1 /* x"s,
                                   "'open"s, "1 = 1) OR (1 = 1"s, "(1 = 1"s, "\"12\" = @x"s, "\"12\" = $x"s}) {
    const CriteriaError error =
        testing::criteriaErrorOf([&] { (void)renderedAtSundayNoon(QueryCondition(query)); });
    EXPECT_EQ(error.kind, CriteriaError::Kind::invalidQuery) << query;
  }
}

// A table of fixture rows in a real SQLite file, and criteria texts with the rows they select at
// 11:00 in Berlin on Sunday 15 March 2026.
class CriteriaOnRows : public ::testing::Test {
 protected:
  CriteriaOnRows() : connection(dir / "criteria.sqlite") {
    // Columns carry the field numbers that criteria texts use, so a parsed query runs on this
    // table without a mapping.
    connection.execute(R"(CREATE TABLE "rows" ("id" INTEGER PRIMARY KEY, "12" TEXT, "20" INTEGER, "30" REAL, "40" TEXT))");
    // Rows 4 and 5 swap NULL and the empty text between columns 12 and 40, and row 6 has a time
    // after its date. Rows 1 and 8 agree on 20 and 30 but differ on 12, and row 8 lies exactly
    // seven days after the test day.
    const std::vector<std::vector<SQLValue>> rows{
        {std::int64_t{1}, "5"s, std::int64_t{5}, 0.1, "2026-03-15"s},
        {std::int64_t{2}, "50%"s, std::int64_t{7}, 5.0, "2026-03-14"s},
        {std::int64_t{3}, "O'Brien"s, std::int64_t{12}, 12.25, "2026-03-16"s},
        {std::int64_t{4}, ""s, nullptr, nullptr, nullptr},
        {std::int64_t{5}, nullptr, std::int64_t{0}, 0.5, ""s},
        {std::int64_t{6}, "a_b"s, std::int64_t{-3}, 1.5, "2026-02-20 12:30:00"s},
        {std::int64_t{7}, "abc"s, std::int64_t{100}, 100.0, "2025-12-31"s},
        {std::int64_t{8}, "5x"s, std::int64_t{5}, 0.1, "2026-03-22"s},
    };
    for (const auto& row : rows) {
      connection.execute(R"(INSERT INTO "rows" VALUES (?, ?, ?, ?, ?))", row);
    }
  }

  // Column 12 is left out of the details and so compares as text. The numbers 99 and 98 are
  // replaced by O'Brien and 50%, which gives the cases values with a quote and a wildcard in them.
  std::vector<std::int64_t> selected(const std::string& criteria) {
    const CriteriaFieldDetails details{{"20", {FieldType::number}}, {"30", {FieldType::decimal}}, {"40", {FieldType::date}}};
    const JSON fieldDict = {{"om_date_format", "dd.MM.yyyy"}, {"99", "O'Brien"}, {"98", "50%"}};
    const CriteriaSQL where =
        sqlQuery(*parseCriteria(criteria, details), fieldDict, testing::criteriaMomentAt(2026, 3, 15, 10, 0, "Europe/Berlin"));
    // This works because parsed criteria put their values into the list and not into the SQL, so a
    // ? in the text is a placeholder. A query node with a quoted ? would upset the count.
    EXPECT_EQ(static_cast<std::size_t>(std::count(where.sql.begin(), where.sql.end(), '?')), where.values.size()) << where.sql;
    std::vector<std::int64_t> ids;
    for (const SQLRow& row : connection.query(R"(SELECT "id" FROM "rows" WHERE )" + where.sql + R"( ORDER BY "id")", where.values)) {
      ids.push_back(row.get<std::int64_t>("id"));
    }
    return ids;
  }

  // Members are built in this order and destroyed in reverse, so dir must stay first: the
  // connection opens a file inside it and is gone before dir is.
  testing::TempDir dir;
  SQLiteConnection connection;
};

TEST_F(CriteriaOnRows, EachCriterionSelectsExactlyItsRows) {
  // With weeks starting on Sunday, this week runs from the 15th to the 21st, and row 8 on the 22nd
  // falls into the next one. The last and the next 7 days both include today, and the next 7 reach
  // the 22nd. Thirty days before 15 March is 13 February, so for "40 in 30 days ago" row 6 on 20
  // February is too recent and only row 7 is selected.
  const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases{
      {"12 == 5", {1}},
      {"12 != 5", {2, 3, 4, 6, 7, 8}},
      {"12 == 99", {3}},
      {"12.contains(5)", {1, 2, 8}},
      {"12.startsWith(5)", {1, 2, 8}},
      {"12.endsWith(5)", {1}},
      {"12.contains(99)", {3}},
      {"12.endsWith(98)", {2}},
      {"12 is null", {4, 5}},
      {"12 is not null", {1, 2, 3, 6, 7, 8}},
      {"20 == 5", {1, 8}},
      {"20 > 5", {2, 3, 7}},
      {"20 >= 5 && 20 <= 12", {1, 2, 3, 8}},
      {"20 < 0", {6}},
      {"30 == 0.1", {1, 8}},
      {"30 < 1", {1, 5, 8}},
      {"30 >= 12.25", {3, 7}},
      {"40 is null", {4, 5}},
      {"40 is not null", {1, 2, 3, 6, 7, 8}},
      {"40 is today", {1}},
      {"40 is yesterday", {2}},
      {"40 is tomorrow", {3}},
      {"40 in last 7 days", {1, 2}},
      {"40 in next 7 days", {1, 3, 8}},
      {"40 in this week", {1, 3}},
      {"40 in next week", {8}},
      {"40 in this month", {1, 2, 3, 8}},
      {"40 in last month", {6}},
      {"40 in last 3 months", {6, 7}},
      {"40 in last year", {7}},
      {"40 in this year", {1, 2, 3, 6, 8}},
      {"40 in 30 days ago", {7}},
      {"40 in 1 weeks ago", {6, 7}},
      {"40 == 15.03.2026", {1}},
      {"40 != 15.03.2026", {2, 3, 4, 5, 6, 7, 8}},
      {"40 > 15.03.2026", {3, 8}},
      {"40 < 15.03.2026", {2, 6, 7}},
      {"40 >= 15.03.2026", {1, 3, 8}},
      {"40 <= 20.02.2026", {6, 7}},
      {"12 == 5 && 20 == 5 || 20 == 7", {1, 2}},
      {"20 == 7 || 20 == 5 && 12 == 5", {1, 2}},
      {"!12 == 5 && 20 == 5", {2, 3, 4, 5, 6, 7, 8}},
      {"!12 == 5 && 20 == 5 || 20 == 7", {3, 5, 6, 7, 8}},
      {"20 == 5 && !12 == 5", {8}},
      {"!(12 == 5) && 20 == 5", {2, 3, 4, 5, 6, 7, 8}},
      {"(!12 == 5) && 20 == 5", {8}},
      {"!(20 == 5 || 20 == 7)", {3, 5, 6, 7}},
      {"(20 == 5 || 20 == 7) && 30 == 0.1", {1, 8}},
      {"20 == 5 && (30 == 5 || 40 is today)", {1}},
  };
  for (const auto& [criteria, ids] : cases) {
    try {
      EXPECT_EQ(selected(criteria), ids) << criteria;
    } catch (const Error& error) {
      ADD_FAILURE() << criteria << ": " << error.description();
    }
  }
  // The table is untouched by what it was asked.
  EXPECT_EQ(connection.query(R"(SELECT COUNT(*) AS "n" FROM "rows")").front().get<std::int64_t>("n"), 8);
}

// Every text the parser accepts must give a fragment SQLite runs: SQLite's parser stack and
// expression depth are far smaller than what the language could otherwise nest and chain. The
// texts take the shapes that cost SQLite the most at each level.
TEST_F(CriteriaOnRows, TextsAtTheParsersBoundsRunInSQLite) {
  const auto repeated = [](const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
  };
  // The limits come from the parser's own constants, so raising one there makes this test try the
  // larger texts in SQLite.
  const int nesting = CriteriaError::maximumNesting;
  const int comparisons = CriteriaError::maximumComparisons;
  const std::string leaf = "40 in last 2 days";
  // The repeat counts follow from what a part costs. "!(" uses two levels and is repeated nesting
  // / 2 times; a chain stops one short of the limit because a final comparison is appended, and
  // the chain of pairs one pair short. Where two comparisons precede each level, 2 * nesting + 1
  // of them must fit within maximumComparisons, or the parser would refuse the text before SQLite
  // sees it.
  const std::vector<std::pair<std::string, std::string>> texts{
      {"negations after a pending OR and AND", repeated("12 == 5 || 20 == 5 && !", nesting) + leaf},
      {"groups after a pending OR and AND",
       repeated("12 == 5 || 20 == 5 && (", nesting) + leaf + repeated(")", nesting)},
      {"negated groups", repeated("12 == 5 || 20 == 5 && !(", nesting / 2) + leaf + repeated(")", nesting / 2)},
      {"bare negations", repeated("!", nesting) + leaf},
      {"bare groups", repeated("(", nesting) + leaf + repeated(")", nesting)},
      {"a chain of ANDs under negations",
       repeated("!", nesting) + repeated(leaf + " && ", comparisons - 1) + leaf},
      {"a chain of ORs", repeated("20 == 5 || ", comparisons - 1) + "20 == 5"},
      {"a chain of ANDs and ORs", repeated("20 == 5 && 12 == 5 || ", comparisons / 2 - 1) + "20 == 5 && 12 == 5"},
  };
  for (const auto& [name, text] : texts) {
    try {
      // Which rows come back does not matter here; a text passes when parsing, rendering and
      // running it throw nothing.
      EXPECT_NO_THROW((void)selected(text)) << name;
    } catch (const Error& error) {
      ADD_FAILURE() << name << ": " << error.description();
    }
  }
}

TEST(CriteriaSQL, DescribesEveryNodeKind) {
  // Covers the query and single nodes, an end date and a bool, which the parser's tables do not
  // contain. Describing reads no dates, so "1" and "2" stand as they are, and the quotes inside
  // the query text come out escaped.
  const BinaryCondition tree(
      std::make_shared<const QueryCondition>("\"x\" = 1"),
      std::make_shared<const SingleCondition>(Condition::date("40", Operator(DateOperator(DateOperator::Case::between)), "1", "2")),
      BinaryOperator::OR);
  EXPECT_EQ(describeCondition(tree), R"(OR(query("\"x\" = 1"), single(date(40 dateOperator(between) "1".."2"))))");
  EXPECT_EQ(describeCondition(Condition::bool_("7", Operator(OC::isNot), false)), "bool(7 isNot false)");
}

}  // namespace
}  // namespace omcore
