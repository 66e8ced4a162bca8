/*
 * Checks number reading on two levels: the C++ function directly over a table of texts, and the
 * SQL function om_number through queries on a database file.
 */
#include "omcore/storage/SQLNumber.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "omcore/storage/SQLiteConnection.h"
#include "testing/FilesTest.h"

namespace omcore {
namespace {

struct NumberCase {
  std::string text;
  std::optional<double> number;
};

// The refusals come from different checks: ".5" fails the leading digit test, "30x" leaves text
// unread, "1e999" is out of range for a double, and "inf" does not begin with a digit.
TEST(SQLNumberTest, ReadsOnlyAWholeNumberInTheCLocale) {
  const std::vector<NumberCase> cases{
      {"30", 30.0},   {"-4.5", -4.5},      {"0", 0.0},          {"1e3", 1000.0},    {"007", 7.0},
      {"", std::nullopt},     {"4,5", std::nullopt},  {" 30", std::nullopt}, {"30 ", std::nullopt},
      {"+3", std::nullopt},   {"30x", std::nullopt},  {"inf", std::nullopt}, {"nan", std::nullopt},
      {"-", std::nullopt},    {".5", std::nullopt},   {"abc", std::nullopt}, {"1e999", std::nullopt},
  };
  for (const auto& row : cases) EXPECT_EQ(sqlNumberFromText(row.text), row.number) << '"' << row.text << '"';
}

class SQLNumberFunctionTest : public testing::StorageTest {};

TEST_F(SQLNumberFunctionTest, EveryConnectionReadsCellsAsNumbers) {
  SQLiteConnection connection(root.path() / "numbers.sqlite");
  connection.execute(R"(CREATE TABLE t (id INTEGER, v TEXT, n REAL))");
  connection.execute(R"(INSERT INTO t VALUES (1, '4', NULL), (2, '30', 2.5), (3, 'abc', NULL), (4, '', NULL),
                        (5, NULL, NULL), (6, '100', NULL))");
  // A TEXT column compares as text ('4' >= '30'); through the function it compares as a number,
  // and cells that are no number match nothing.
  std::vector<std::int64_t> ids;
  // Row 6 shows the difference: as text '100' sorts before '30', as a number it passes. Row 1 is
  // the reverse, since 4 is below 30.
  for (const auto& row : connection.query("SELECT id FROM t WHERE om_number(v) >= ? ORDER BY id", {SQLValue(30.0)})) {
    ids.push_back(row.get<std::int64_t>("id"));
  }
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 6}));
  ids.clear();
  // No stored number is this low, so a row found here would mean that 'abc', the empty text or
  // NULL had been taken for a very small number.
  for (const auto& row : connection.query("SELECT id FROM t WHERE om_number(v) < ? ORDER BY id", {SQLValue(-1.0e9)})) {
    ids.push_back(row.get<std::int64_t>("id"));
  }
  EXPECT_TRUE(ids.empty());
  const auto real = connection.query("SELECT om_number(n) AS x FROM t WHERE id = 2");
  EXPECT_EQ(real.at(0).get<double>("x"), 2.5);
  // A blob gives NULL whatever its bytes are; only texts are parsed.
  const auto blob = connection.query("SELECT om_number(x'3330') AS x");
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(*blob.at(0).find("x")));
}

}  // namespace
}  // namespace omcore
