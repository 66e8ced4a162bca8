/*
 * Checks the text made from a SQLiteError of each kind, and the name of one kind by itself.
 */
#include "omcore/storage/SQLiteError.h"

#include <gtest/gtest.h>

#include "omcore/platform/Error.h"
#include "omcore/platform/TaggedUnion.h"

namespace omcore {
namespace {

TEST(SQLiteError, DescriptionsNameTheKindCodeAndMessage) {
  struct Row {
    SQLiteError error;
    const char* expected;
  };
  // The last row has neither code nor message, so the kind must stand alone, without parentheses
  // or a trailing colon.
  const Row rows[] = {
      {SQLiteError::cannotOpen(14, "unable to open database file"), "SQLiteError.cannotOpen(14): unable to open database file"},
      {SQLiteError::invalidIdentifier("bad name"), "SQLiteError.invalidIdentifier: bad name"},
      {SQLiteError::invalidDefinition("no columns"), "SQLiteError.invalidDefinition: no columns"},
      {SQLiteError::statementFailed(2067, "UNIQUE constraint failed: t.c"),
       "SQLiteError.statementFailed(2067): UNIQUE constraint failed: t.c"},
      {SQLiteError::typeMismatch(""), "SQLiteError.typeMismatch"},
  };
  // Asks the wrapping Error, so the text must come through the wrapper unchanged.
  for (const Row& row : rows) EXPECT_EQ(Error(row.error).description(), row.expected);
  EXPECT_STREQ(caseName(SQLiteError::Kind::statementFailed), "statementFailed");
}

}  // namespace
}  // namespace omcore
