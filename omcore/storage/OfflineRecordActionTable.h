#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "omcore/platform/Export.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// Where a stored entry stands: waiting to be sent, or refused at its last synchronisation.
enum class OfflineRecordStatus : std::int64_t { pending = 0, failed = 2 };

/// The status of every entry stored offline, "om_offline_record_action", one row per entry,
/// columns in order: "app_owner", "app_link_name", "link_name", "display_name", "form_table_name"
/// (texts, NOT NULL), "record_id" (text, primary key), "status" (integer, NOT NULL: 0 pending,
/// 2 failed) and "om_error_message" (the server's failure as JSON text, the empty text while there is none; a nullable column).
/// A plain description, made afresh for each use; runs on the synchronous connection.
struct OMCORE_API OfflineRecordActionTable {
  std::string table = "om_offline_record_action";
  SQLColumn<std::string> app_owner{"app_owner"};
  SQLColumn<std::string> app_link_name{"app_link_name"};
  SQLColumn<std::string> link_name{"link_name"};
  SQLColumn<std::string> display_name{"display_name"};
  SQLColumn<std::string> form_table_name{"form_table_name"};
  SQLColumn<std::string> record_id{"record_id"};
  SQLColumn<std::int64_t> status{"status"};
  SQLColumn<std::optional<std::string>> om_error_message{"om_error_message"};

  TableDefinition spec() const;
  /// Creates the table if it does not exist; throws `Error` on database failures.
  void createTable(SQLiteConnection& db) const;

  // The statements below run on the connection given, so that inside a transaction they take part
  // in it; every value is bound. Database failures are thrown as `Error`.

  /// Writes the entry's row as pending with the empty message, replacing a row of the same id.
  void insert(SQLiteConnection& db, const std::string& recordID, const std::string& appOwner,
              const std::string& appLinkName, const std::string& linkName, const std::string& displayName,
              const std::string& tablename) const;
  /// Deletes the entry's row; no row is no error.
  void remove(SQLiteConnection& db, const std::string& ofRecordID) const;
  /// Deletes the rows of every entry kept in the entry table `tablename`.
  void removeAll(SQLiteConnection& db, const std::string& ofTableName) const;
  /// Sets the entry's status and message; no row is no error.
  void updateStatus(SQLiteConnection& db, OfflineRecordStatus status, const std::string& errorMessage,
                    const std::string& forRecordID) const;
};

}  // namespace omcore
