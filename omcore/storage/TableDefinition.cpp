/*
 * Turns a table description into SQLite's CREATE TABLE text and converts column type codes to and
 * from integers. createTableStatement walks the columns twice: first to refuse bad or repeated
 * names and collect the primary keys, then to write the text, because a key is written differently
 * when there is more than one. A refusal throws, so no partial statement is returned.
 */
#include "omcore/storage/TableDefinition.h"

#include <algorithm>
#include <set>

#include "omcore/platform/Error.h"
#include "omcore/storage/SQLValue.h"

namespace omcore {

int rawValue(SQLColumnType type) noexcept { return static_cast<int>(type); }

std::optional<SQLColumnType> sqlColumnTypeFromRawValue(int raw) noexcept {
  // The bounds are the first and last codes of the enum, so a new code has to widen them and get a
  // case in declaredSQLType.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<SQLColumnType>(raw);
}

const char* declaredSQLType(SQLColumnType type) noexcept {
  switch (type) {
    case SQLColumnType::text: return "TEXT";
    case SQLColumnType::integer: return "INTEGER";
    case SQLColumnType::textValue: return "TEXT";
    case SQLColumnType::decimalValue: return "REAL";
    case SQLColumnType::blob: return "BLOB";
  }
  return "TEXT";
}

namespace {

std::string lowercased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

[[noreturn]] void invalid(const std::string& message) { throw Error(SQLiteError::invalidDefinition(message)); }

}  // namespace

std::string createTableStatement(const TableDefinition& spec) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + quotedSQLIdentifier(spec.name) + " (";
  if (spec.columns.empty()) invalid("table \"" + spec.name + "\" has no columns");

  std::set<std::string> seen;
  std::vector<const ColumnSpec*> keys;
  for (const auto& column : spec.columns) {
    requireValidSQLIdentifier(column.name);
    if (!seen.insert(lowercased(column.name)).second) {
      invalid("table \"" + spec.name + "\" repeats column \"" + column.name + "\"");
    }
    if (column.primaryKey) keys.push_back(&column);
  }
  const bool singleKey = keys.size() == 1;

  bool first = true;
  for (const auto& column : spec.columns) {
    if (column.autoIncrement && !(singleKey && column.primaryKey && column.type == SQLColumnType::integer)) {
      invalid("column \"" + column.name + "\": AUTOINCREMENT needs the one INTEGER primary key");
    }
    if (!first) sql += ", ";
    first = false;
    sql += quotedSQLIdentifier(column.name);
    sql += ' ';
    sql += declaredSQLType(column.type);
    if (column.primaryKey && singleKey) {
      sql += " PRIMARY KEY";
      if (column.autoIncrement) sql += " AUTOINCREMENT";
    }
    if (column.notNull) sql += " NOT NULL";
    // A sole primary key is already unique. A column of a composite key is not unique by itself,
    // so it keeps its own UNIQUE.
    if (column.unique && !(column.primaryKey && singleKey)) sql += " UNIQUE";
  }
  // Keys a and b add , PRIMARY KEY ("a", "b") after the last column.
  if (keys.size() > 1) {
    sql += ", PRIMARY KEY (";
    for (std::size_t index = 0; index < keys.size(); ++index) {
      if (index > 0) sql += ", ";
      sql += quotedSQLIdentifier(keys[index]->name);
    }
    sql += ')';
  }
  sql += ')';
  return sql;
}

}  // namespace omcore
