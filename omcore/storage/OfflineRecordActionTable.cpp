/*
 * Describes the table that holds one status row per stored entry, and changes its rows through the
 * connection passed in. The same column members name the columns in the description and in the
 * statements, so the two cannot drift apart. The table must exist before rows are written or
 * removed.
 */
#include "omcore/storage/OfflineRecordActionTable.h"

namespace omcore {

// The two flags after the type are primary key and NOT NULL, in that order; the message column
// leaves them out and may hold NULL.
TableDefinition OfflineRecordActionTable::spec() const {
  return TableDefinition{table,
                   {
                       ColumnSpec{app_owner.name(), SQLColumnType::text, false, true},
                       ColumnSpec{app_link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{link_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{display_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{form_table_name.name(), SQLColumnType::text, false, true},
                       ColumnSpec{record_id.name(), SQLColumnType::text, true, true},
                       ColumnSpec{status.name(), SQLColumnType::integer, false, true},
                       ColumnSpec{om_error_message.name(), SQLColumnType::text},
                   }};
}

void OfflineRecordActionTable::createTable(SQLiteConnection& db) const { db.createTable(spec()); }

void OfflineRecordActionTable::insert(SQLiteConnection& db, const std::string& recordID, const std::string& appOwner,
                                      const std::string& appLinkName, const std::string& linkName,
                                      const std::string& displayName, const std::string& tablename) const {
  SQLRow row;
  row.set(app_owner.name(), appOwner);
  row.set(app_link_name.name(), appLinkName);
  row.set(link_name.name(), linkName);
  row.set(display_name.name(), displayName);
  row.set(form_table_name.name(), tablename);
  row.set(record_id.name(), recordID);
  row.set(status.name(), static_cast<std::int64_t>(OfflineRecordStatus::pending));
  row.set(om_error_message.name(), std::string());
  // The conflict arises on record_id, the primary key. An entry that had failed (status 2) with a
  // message thus goes back to status 0 and the empty text when inserted again.
  db.insert(table, row, SQLConflict::replace);
}

void OfflineRecordActionTable::remove(SQLiteConnection& db, const std::string& ofRecordID) const {
  // Comparing a column member with a value builds the condition for the statement.
  db.remove(table, record_id == ofRecordID);
}

void OfflineRecordActionTable::removeAll(SQLiteConnection& db, const std::string& ofTableName) const {
  db.remove(table, form_table_name == ofTableName);
}

void OfflineRecordActionTable::updateStatus(SQLiteConnection& db, OfflineRecordStatus newStatus,
                                            const std::string& errorMessage, const std::string& forRecordID) const {
  SQLRow values;
  values.set(status.name(), static_cast<std::int64_t>(newStatus));
  values.set(om_error_message.name(), errorMessage);
  // Only these two columns are set, so the names and the entry table of the row stay as they were.
  db.update(table, values, record_id == forRecordID);
}

}  // namespace omcore
