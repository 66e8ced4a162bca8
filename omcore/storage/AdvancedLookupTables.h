#pragma once

#include <string>
#include <vector>

#include "omcore/platform/Export.h"
#include "omcore/platform/Promise.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

class DBManager;

/// The record of the advanced-lookup tables the library made, "om_advanced_lookup_tables": one
/// text column "table_name" (primary key, NOT NULL), one row per table while it exists. Created at
/// start-up. The clean-up of left-over tables drops only what is listed here, so no table of
/// another kind (an entry or saved-report table whose name happens to begin like one) is ever taken.
struct OMCORE_API AdvancedLookupTableRecord {
  static constexpr const char* table = "om_advanced_lookup_tables";
  static constexpr const char* tableNameColumn = "table_name";

  static TableDefinition spec();
  /// Creates the table if it does not exist; throws `Error` on database failures.
  static void createTable(SQLiteConnection& connection);
  /// Whether `name` is recorded (without regard to ASCII case, as SQLite names tables).
  static bool contains(SQLiteConnection& connection, const std::string& name);
};

/// Makes the advanced-lookup table `spec` and records it, inside one transaction on `connection`.
/// A table of that name that is already recorded is kept as it is, rows included (its columns are
/// the caller's concern). A table of that name that exists but was not made here is someone
/// else's: nothing is changed and `Error` holding `OfflineError::createTableErrorForReport` is
/// thrown. Names are checked (`createTableStatement`) before any statement; throws `Error` on every
/// failure, leaving nothing made.
OMCORE_API void createRecordedAdvancedLookupTable(SQLiteConnection& connection, const TableDefinition& spec);

/// Drops the advanced-lookup table `name` if it exists and forgets it, inside one transaction on
/// `connection`; a table of that name that is not recorded (someone else's) is left as it is. Throws `Error` holding `SQLiteError::invalidIdentifier` for a name that cannot be
/// one, and the database's failure otherwise (nothing is changed then).
OMCORE_API void dropRecordedAdvancedLookupTable(SQLiteConnection& connection, const std::string& name);

/// The advanced-lookup tables left behind: every table listed in `AdvancedLookupTableRecord`.
///
/// Drops them, each with its record in one transaction, in the order they were recorded, in one
/// job on the database's queue; a recorded name whose table is gone already is forgotten. Fulfils
/// with the names dropped; rejects with the first failure, the tables after it left in place (and
/// recorded) for a later run. Tables that were never recorded are never touched, whatever their
/// name.
OMCORE_API Promise<std::vector<std::string>> dropAdvancedLookupTables(const DBManager& manager);

}  // namespace omcore
