/*
 * Pins the exact text createTableStatement writes, the error kind it throws, and the round trip of
 * the column type codes. Two parameterised suites carry the table cases: one compares whole
 * statements, the other expects an Error holding a SQLiteError of a given kind. Each case's title
 * also becomes part of its test name, so a new case needs only an entry with a title of its own.
 */
#include "omcore/storage/TableDefinition.h"

#include <gtest/gtest.h>

#include "omcore/platform/Error.h"
#include "omcore/storage/SQLiteError.h"

namespace omcore {
namespace {

struct StatementCase {
  const char* title;
  TableDefinition spec;
  const char* sql;
};

// GoogleTest finds this by argument-dependent lookup and prints the title of a case instead of its
// raw bytes.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.title; }

class CreateTableStatementTest : public ::testing::TestWithParam<StatementCase> {};

TEST_P(CreateTableStatementTest, WritesQuotedColumnsWithTheirFlags) {
  EXPECT_EQ(createTableStatement(GetParam().spec), GetParam().sql);
}

// The flags are positional: primaryKey, notNull, unique, autoIncrement. The case "unique key
// flags" sets unique as well, yet its expected text has no UNIQUE, since a sole key implies it.
INSTANTIATE_TEST_SUITE_P(
    Specs, CreateTableStatementTest,
    ::testing::Values(
        StatementCase{"every type code",
                      {"t",
                       {{"a", SQLColumnType::text},
                        {"b", SQLColumnType::integer},
                        {"c", SQLColumnType::textValue},
                        {"d", SQLColumnType::decimalValue},
                        {"e", SQLColumnType::blob}}},
                      R"(CREATE TABLE IF NOT EXISTS "t" ("a" TEXT, "b" INTEGER, "c" TEXT, "d" REAL, "e" BLOB))"},
        StatementCase{"assigned id",
                      {"t", {{"id", SQLColumnType::integer, true, true, false, true}, {"x", SQLColumnType::text}}},
                      R"(CREATE TABLE IF NOT EXISTS "t" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "x" TEXT))"},
        StatementCase{"unique key flags",
                      {"DC_x", {{"uniqueKey", SQLColumnType::text, true, true, true}, {"data", SQLColumnType::blob}}},
                      R"(CREATE TABLE IF NOT EXISTS "DC_x" ("uniqueKey" TEXT PRIMARY KEY NOT NULL, "data" BLOB))"},
        StatementCase{"unique without key",
                      {"t", {{"a", SQLColumnType::text, false, true, true}}},
                      R"(CREATE TABLE IF NOT EXISTS "t" ("a" TEXT NOT NULL UNIQUE))"},
        StatementCase{"composite key",
                      {"t", {{"a", SQLColumnType::text, true}, {"b", SQLColumnType::integer, true, true}}},
                      R"(CREATE TABLE IF NOT EXISTS "t" ("a" TEXT, "b" INTEGER NOT NULL, PRIMARY KEY ("a", "b")))"}),
    [](const auto& info) {
      // GoogleTest takes only letters, digits and underscores here and needs names unique within
      // the suite, so "assigned id" becomes assigned_id.
      std::string name = info.param.title;
      for (auto& c : name) if (c == ' ') c = '_';
      return name;
    });

struct RefusedCase {
  const char* title;
  TableDefinition spec;
  SQLiteError::Kind kind;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.title; }

class RefusedTableDefinitionTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTableDefinitionTest, Throws) {
  try {
    createTableStatement(GetParam().spec);
    // Reached only when nothing was thrown; FAIL records the failure and leaves the test body.
    FAIL() << "accepted";
  } catch (const Error& error) {
    // Tested first, so the kind is read only from an error that holds a SQLiteError.
    ASSERT_TRUE(error.is<SQLiteError>());
    EXPECT_EQ(error.as<SQLiteError>().kind, GetParam().kind);
  }
}

// The repeated column case uses a and A, which differ only in ASCII case. The last case puts
// AUTOINCREMENT on an INTEGER key that shares the primary key with b.
INSTANTIATE_TEST_SUITE_P(
    Specs, RefusedTableDefinitionTest,
    ::testing::Values(
        RefusedCase{"hostile table", {"t\"; DROP TABLE x; --", {{"a"}}}, SQLiteError::Kind::invalidIdentifier},
        RefusedCase{"hostile column", {"t", {{"a"}, {"b) ; DROP TABLE x; --"}}}, SQLiteError::Kind::invalidIdentifier},
        RefusedCase{"no columns", {"t", {}}, SQLiteError::Kind::invalidDefinition},
        RefusedCase{"repeated column", {"t", {{"a"}, {"A"}}}, SQLiteError::Kind::invalidDefinition},
        RefusedCase{"autoincrement text", {"t", {{"a", SQLColumnType::text, true, false, false, true}}},
                    SQLiteError::Kind::invalidDefinition},
        RefusedCase{"autoincrement without key", {"t", {{"a", SQLColumnType::integer, false, false, false, true}}},
                    SQLiteError::Kind::invalidDefinition},
        RefusedCase{"autoincrement in composite key",
                    {"t", {{"a", SQLColumnType::integer, true, false, false, true}, {"b", SQLColumnType::text, true}}},
                    SQLiteError::Kind::invalidDefinition}),
    [](const auto& info) {
      std::string name = info.param.title;
      for (auto& c : name) if (c == ' ') c = '_';
      return name;
    });

TEST(SQLColumnType, RawValuesAreTheTypeCodes) {
  for (int raw = 0; raw <= 4; ++raw) {
    auto type = sqlColumnTypeFromRawValue(raw);
    ASSERT_TRUE(type.has_value());
    EXPECT_EQ(rawValue(*type), raw);
  }
  // The nearest values outside 0 to 4, one on each side.
  EXPECT_FALSE(sqlColumnTypeFromRawValue(5).has_value());
  EXPECT_FALSE(sqlColumnTypeFromRawValue(-1).has_value());
}

}  // namespace
}  // namespace omcore
