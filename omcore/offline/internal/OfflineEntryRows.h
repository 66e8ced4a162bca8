#pragma once

// The entry store's rows, shared with the synchronisation: the manager a store works on, the
// child tables of a form, an entry's child rows, the fingerprint of an entry's rows, and the
// restore of stored rows into fields. Internal: not installed.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "omcore/form/model/Field.h"
#include "omcore/storage/SQLiteConnection.h"

namespace omcore {
class DBManager;
}

namespace omcore::detail {

/// `manager`, or the shared manager when it is null.
std::shared_ptr<DBManager> offlineManagerOrShared(std::shared_ptr<DBManager> manager);

/// The child table of each subform field among `fields`, in field order.
std::vector<std::string> offlineChildTableNames(const std::string& tableName, const std::vector<Field>& fields);

/// The entry's rows of `childTable`, in the table's order. Throws the database's errors (a table
/// that does not exist included).
std::vector<SQLRow> offlineChildRows(SQLiteConnection& db, const std::string& childTable, const std::string& recordID);

/// A digest of an entry's rows as read: every column name and value of the main row and of each
/// child row (their ids included), in order. Equal rows give equal fingerprints; any rewrite of
/// the entry (new child row ids, a password sealed afresh) gives another.
std::string offlineEntryFingerprint(const SQLRow& mainRow, const std::vector<std::vector<SQLRow>>& childRows);

/// The fingerprint of the entry's rows as they are stored now (a child table that does not exist
/// has no rows); nothing when the entry has no main row.
std::optional<std::string> storedOfflineEntryFingerprint(SQLiteConnection& db, const std::string& tableName,
                                                         const std::vector<std::string>& childTables,
                                                         const std::string& recordID);

/// How a restore treats a stored column it cannot read (`FormOfflineTable::columnText` throws: a
/// password that does not open, a column the row lacks).
enum class StoredColumnReading {
  /// Restoring for editing: the field stays as it was (a row's cell gets the empty text), and the
  /// column is reported to the diagnostics.
  lenient,
  /// Restoring for sending: the restore throws, so the entry is not sent with a value it lost.
  strict,
};

/// The top-level fields restored from an entry's main row (`FormOfflineTable::
/// fillFieldsWithInputValues`).
std::vector<Field> restoreStoredFields(const std::vector<Field>& fields, const SQLRow& mainRow,
                                       const std::string& mainTableName, StoredColumnReading reading);

/// The subform field whose rows are exactly the stored `rows`, each a new row with a new id: the
/// rows the field held (the definition's blank default rows of a new form) are dropped, as the
/// stored rows are all the rows the user had. `isFailedEntryCase` points media cells at their
/// file names.
Field restoreStoredRows(const Field& subformField, const std::vector<SQLRow>& rows, const std::string& mainTableName,
                        bool isFailedEntryCase, StoredColumnReading reading);

}  // namespace omcore::detail
