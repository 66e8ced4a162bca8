#pragma once

#include <optional>
#include <string>
#include <vector>

#include "omcore/platform/Export.h"

namespace omcore {

/// The type code of a column, as the offline tables keep it.
enum class SQLColumnType {
  text = 0,     ///< TEXT
  integer = 1,  ///< INTEGER
  /// TEXT: the value columns of the offline lookup and report tables that hold texts, dates and
  /// anything else (number-like texts such as "007" stay texts).
  textValue = 2,
  /// REAL: the value columns for decimal, percentage and currency values, which sort as numbers.
  decimalValue = 3,
  blob = 4,  ///< BLOB
};

OMCORE_API int rawValue(SQLColumnType type) noexcept;
OMCORE_API std::optional<SQLColumnType> sqlColumnTypeFromRawValue(int raw) noexcept;
/// The declared SQL type: "TEXT", "INTEGER", "TEXT", "REAL" or "BLOB".
OMCORE_API const char* declaredSQLType(SQLColumnType type) noexcept;

/// One column of a table description: its name, type code and four flags, in this order.
struct OMCORE_API ColumnSpec {
  std::string name;
  SQLColumnType type = SQLColumnType::text;
  /// PRIMARY KEY (with more than one such column, a table constraint over them all).
  bool primaryKey = false;
  /// NOT NULL.
  bool notNull = false;
  /// UNIQUE (left out where the column is already the only primary key).
  bool unique = false;
  /// AUTOINCREMENT: the database assigns the value of a new row; only for the one INTEGER primary key.
  bool autoIncrement = false;

  friend bool operator==(const ColumnSpec&, const ColumnSpec&) = default;
};

/// A table: its name and columns in order.
struct OMCORE_API TableDefinition {
  std::string name;
  std::vector<ColumnSpec> columns;

  friend bool operator==(const TableDefinition&, const TableDefinition&) = default;
};

/// The statement that creates the table if it does not exist yet, for example
/// `CREATE TABLE IF NOT EXISTS "t" ("id" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, "name" TEXT)`.
/// Throws `Error` holding `SQLiteError::invalidIdentifier` for a bad table or column name and
/// `SQLiteError::invalidDefinition` for no columns, a repeated column name (names compare without
/// regard to ASCII case, as SQLite compares them), or AUTOINCREMENT on anything but the one
/// INTEGER primary key.
OMCORE_API std::string createTableStatement(const TableDefinition& spec);

}  // namespace omcore
