/*
 * Keeps dynamically made lookup tables and the list of their names in step: a table and its row in
 * the list are created or removed in the same transaction, so a failure undoes both. Both
 * operations consult the list before they touch an existing table, so the list's own table has to
 * be created first. The clean-up walks that list and drops each table through the same function a
 * single drop uses.
 */
#include "omcore/storage/AdvancedLookupTables.h"

#include "omcore/core/OfflineError.h"
#include "omcore/storage/DBManager.h"
#include "omcore/storage/SQLValue.h"
#include "omcore/storage/SQLiteDatabase.h"

namespace omcore {

TableDefinition AdvancedLookupTableRecord::spec() {
  return TableDefinition{table, {ColumnSpec{tableNameColumn, SQLColumnType::text, true, true, false, false}}};
}

void AdvancedLookupTableRecord::createTable(SQLiteConnection& connection) { connection.createTable(spec()); }

bool AdvancedLookupTableRecord::contains(SQLiteConnection& connection, const std::string& name) {
  return !connection
              .query("SELECT 1 FROM \"om_advanced_lookup_tables\" WHERE \"table_name\" = ? COLLATE NOCASE",
                     {SQLValue(name)})
              .empty();
}

void createRecordedAdvancedLookupTable(SQLiteConnection& connection, const TableDefinition& spec) {
  (void)createTableStatement(spec);  // every name checked before anything runs
  // An immediate transaction takes the write lock at once, so no other connection can create the
  // table between the test and the creation.
  connection.transaction(TransactionMode::immediate, [&] {
    // SQLite compares table names without regard to ASCII case, and so does this test.
    const bool exists = !connection
                             .query("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE",
                                    {SQLValue(spec.name)})
                             .empty();
    if (exists) {
      if (AdvancedLookupTableRecord::contains(connection, spec.name)) return;
      throw Error(OfflineError::createTableErrorForReport);
    }
    connection.createTable(spec);
    connection.insert(AdvancedLookupTableRecord::table, SQLRow{{AdvancedLookupTableRecord::tableNameColumn, spec.name}});
  });
}

void dropRecordedAdvancedLookupTable(SQLiteConnection& connection, const std::string& name) {
  // A table name cannot be bound as a parameter, so it is checked before it becomes part of a
  // statement.
  requireValidSQLIdentifier(name);
  connection.transaction(TransactionMode::immediate, [&] {
    // A table of that name that was not made here is someone else's: it stays.
    if (!AdvancedLookupTableRecord::contains(connection, name)) return;
    connection.dropTable(name);
    connection.execute("DELETE FROM \"om_advanced_lookup_tables\" WHERE \"table_name\" = ?", {SQLValue(name)});
  });
}

Promise<std::vector<std::string>> dropAdvancedLookupTables(const DBManager& manager) {
  return manager.database().perform([](SQLiteConnection& connection) {
    const auto rows =
        connection.query("SELECT \"table_name\" FROM \"om_advanced_lookup_tables\" ORDER BY rowid");
    std::vector<std::string> dropped;
    for (const auto& row : rows) {
      const auto name = row.getIf<std::string>(AdvancedLookupTableRecord::tableNameColumn);
      if (!name) continue;
      // Each call commits on its own, so tables dropped before a failure stay dropped.
      dropRecordedAdvancedLookupTable(connection, *name);
      dropped.push_back(*name);
    }
    return dropped;
  });
}

}  // namespace omcore
