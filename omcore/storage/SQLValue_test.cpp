/*
 * Checks which names may enter SQL text and how rows store and convert their values. One
 * parameterised test runs over a list of names and expects the check and the quoting function to
 * agree on each. The row tests cover replacement, column order and typed reads, both those that
 * succeed and those that must be refused.
 */
#include "omcore/storage/SQLValue.h"

#include <gtest/gtest.h>

#include <string>

namespace omcore {
namespace {

using namespace std::string_literals;

struct IdentifierCase {
  std::string name;
  bool valid;
};

// GoogleTest picks this up by its name and signature to print a parameter; PrintToString escapes
// the control characters some names hold.
void PrintTo(const IdentifierCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.name); }

class SQLIdentifierTest : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(SQLIdentifierTest, AcceptsPlainNamesOnly) {
  const auto& [name, valid] = GetParam();
  EXPECT_EQ(isValidSQLIdentifier(name), valid);
  if (valid) {
    EXPECT_EQ(quotedSQLIdentifier(name), "\"" + name + "\"");
  } else {
    try {
      quotedSQLIdentifier(name);
      // Reached only when nothing was thrown, so a refused name that gets quoted fails the test.
      FAIL() << "accepted";
    } catch (const Error& error) {
      ASSERT_TRUE(error.is<SQLiteError>());
      EXPECT_EQ(error.as<SQLiteError>().kind, SQLiteError::Kind::invalidIdentifier);
    }
  }
}

// The names of 255 and 256 bytes sit on either side of the length limit. The one with a zero byte
// needs the s suffix: as a plain literal it would end at the zero and become the valid name "a".
INSTANTIATE_TEST_SUITE_P(
    Names, SQLIdentifierTest,
    ::testing::Values(IdentifierCase{"om_mintara_meta", true}, IdentifierCase{"Key", true},
                      IdentifierCase{"3000000012345", true}, IdentifierCase{"owner-1_app_form", true},
                      IdentifierCase{"select", true}, IdentifierCase{std::string(255, 'a'), true},
                      IdentifierCase{"", false}, IdentifierCase{std::string(256, 'a'), false},
                      IdentifierCase{"x\"; DROP TABLE t; --", false}, IdentifierCase{"a b", false},
                      IdentifierCase{"a'b", false}, IdentifierCase{"[x]", false}, IdentifierCase{"a;b", false},
                      IdentifierCase{"a.b", false}, IdentifierCase{"a`b", false}, IdentifierCase{"a\nb", false},
                      IdentifierCase{"a\0b"s, false}, IdentifierCase{"caf\xc3\xa9", false},
                      IdentifierCase{"sqlite_master", false}, IdentifierCase{"SQLite_Temp", false},
                      IdentifierCase{"my_sqlite_table", true}));

TEST(SQLRow, SetReplacesAndKeepsColumnOrder) {
  // "b" stands before "a" on purpose, so that sorting by name would show up as a failure.
  SQLRow row{{"b", std::int64_t{1}}, {"a", "x"}};
  row.set("b", 2.5);
  row.set("c", nullptr);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row.entries()[0].first, "b");
  EXPECT_EQ(row.entries()[1].first, "a");
  EXPECT_EQ(row.entries()[2].first, "c");
  // The integer 1 has given way to a real: replacing a value may change its type as well.
  EXPECT_EQ(row.get<double>("b"), 2.5);
}

TEST(SQLRow, TypedReadsRefuseMissingColumnsAndOtherTypes) {
  SQLRow row{{"n", std::int64_t{7}}, {"t", "7"}, {"z", nullptr}, {"b", Data{1, 2}}};
  EXPECT_EQ(row.get<std::int64_t>("n"), 7);
  EXPECT_EQ(row.get<double>("n"), 7.0);  // an integer reads as a real
  EXPECT_EQ(row.get<std::string>("t"), "7");
  EXPECT_EQ(row.get<Data>("b"), (Data{1, 2}));
  EXPECT_EQ(row.get<std::optional<std::string>>("z"), std::nullopt);
  EXPECT_EQ(row.get<std::optional<std::string>>("t"), std::optional<std::string>("7"));
  // The integer is not turned into text; `getIf` answers nothing both for another type and for a
  // missing column.
  EXPECT_EQ(row.getIf<std::string>("n"), std::nullopt);
  EXPECT_EQ(row.getIf<std::string>("missing"), std::nullopt);

  // Each column fails for its own reason: the text "7" is not parsed, "missing" is absent, NULL
  // needs an optional type to be read, and a blob is no integer.
  for (const char* column : {"t", "missing", "z", "b"}) {
    try {
      row.get<std::int64_t>(column);
      FAIL() << column;
    } catch (const Error& error) {
      EXPECT_EQ(error.as<SQLiteError>().kind, SQLiteError::Kind::typeMismatch) << column;
    }
  }
}

}  // namespace
}  // namespace omcore
