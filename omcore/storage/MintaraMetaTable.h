#pragma once

#include <optional>
#include <string>

#include "omcore/platform/Data.h"
#include "omcore/platform/Export.h"
#include "omcore/storage/MetaTableKeys.h"
#include "omcore/storage/SQLExpression.h"
#include "omcore/storage/SQLiteConnection.h"
#include "omcore/storage/TableDefinition.h"

namespace omcore {

/// The metadata cache's table, "om_mintara_meta": one row per key, "unique_key" (text, primary key)
/// and "data" (blob), both NOT NULL. A plain description, made afresh for each use; the operations
/// run synchronously on the caller's thread, on the shared database's `db()` or on the connection
/// given, and throw `Error` (holding `SQLiteError`) on database failures.
struct OMCORE_API MintaraMetaTable {
  std::string table = "om_mintara_meta";
  SQLColumn<std::string> unique_key{"unique_key"};
  SQLColumn<Data> data{"data"};

  TableDefinition spec() const;

  /// Creates the table if it does not exist.
  void createTable() const;
  void createTable(SQLiteConnection& db) const;

  /// Inserts or replaces the row of the key's text.
  void insert(const Data& bytes, const MetaTableKeys& forKey) const;
  void insert(SQLiteConnection& db, const Data& bytes, const MetaTableKeys& forKey) const;

  /// The bytes of the key's row, nothing when there is none.
  std::optional<Data> fetchMeta(const MetaTableKeys& forKey) const;
  std::optional<Data> fetchMeta(SQLiteConnection& db, const MetaTableKeys& forKey) const;
};

}  // namespace omcore
